// What the image list model tells the window: duplicate names, list changes, conversion progress.
#pragma once

#include <vector>

#include <wx/string.h>

class CItem;

// Answers of the duplicate-file dialog; equal to its button ids.
enum DuplicateChoice {
    DUPLICATE_RENAME = 0,
    DUPLICATE_REPLACE = 1,
    DUPLICATE_CANCEL = 2,
    DUPLICATE_IGNORE = 3,
};

class IObserver {
public:
    virtual ~IObserver() = default;
    // A file being added has the name of a held entry. The observer asks the user and leaves
    // the answer in AppSettings (m_duplicateChoice, m_applyToAll) before returning.
    virtual void OnDuplicateFile(const wxString& name) = 0;
    // The list changed; `items` is a snapshot in list order, valid during the call only.
    virtual void OnListChanged(const std::vector<CItem*>& items) = 0;
    // Entry `index` of the running conversion was converted (ok) or failed.
    virtual void OnConvertProgress(int index, bool ok) = 0;
};
