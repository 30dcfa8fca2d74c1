// SPDX-License-Identifier: GPL-3.0-or-later
// What the image list model tells the window: duplicate names, list changes, conversion progress.
#pragma once

#include <vector>

#include <wx/string.h>

#include "imaging/status.h"

class CItem;

// Answers of the duplicate-file dialog; equal to its button ids.
enum DuplicateChoice {
    DUPLICATE_RENAME = 0,
    DUPLICATE_REPLACE = 1,
    DUPLICATE_CANCEL = 2,
    DUPLICATE_IGNORE = 3,
};

// The answer to the duplicate-file question.
struct DuplicateAnswer {
    DuplicateChoice choice = DUPLICATE_RENAME;
    bool applyToAll = false;  // use the same answer for the rest of the batch without asking
};

class IObserver {
public:
    virtual ~IObserver() = default;
    // A file being added has the name of a held entry: the observer asks the user and returns
    // the answer. With several observers, the last one's answer counts.
    virtual DuplicateAnswer OnDuplicateFile(const wxString& name) = 0;
    // The list changed; `items` is a snapshot in list order, valid during the call only.
    virtual void OnListChanged(const std::vector<CItem*>& items) = 0;
    // Entry `index` of the running conversion was written (`result` true) or failed, with
    // the reason in `result`. Main thread, in list order.
    virtual void OnConvertProgress(int index, const imaging::Status& result) = 0;
};
