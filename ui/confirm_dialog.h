// SPDX-License-Identifier: GPL-3.0-or-later
// The question asked when a file being added has the name of an entry in the list.
#pragma once

#include <wx/dialog.h>

#include "core/observer.h"

class wxCheckBox;

// Four buttons (Rename, Replace, Ignore, Cancel; ids are their DuplicateChoice codes) and
// "Apply to all". Each button keeps its answer (GetAnswer) and ends the dialog with wxID_OK;
// any other way out answers Ignore.
class ConfirmDialog : public wxDialog {
public:
    ConfirmDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& message,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxCAPTION);

    virtual void OnRenameButton(wxCommandEvent& event);
    virtual void OnReplaceButton(wxCommandEvent& event);
    virtual void OnCancelButton(wxCommandEvent& event);
    virtual void OnIgnoreButton(wxCommandEvent& event);

    // The button pressed and the check box's state then; Ignore before any button.
    DuplicateAnswer GetAnswer() const { return m_answer; }

    wxCheckBox* m_applyToAllCheck = nullptr;

private:
    void Answer(DuplicateChoice choice, bool applyToAll);
    void OnClose(wxCloseEvent& event);

    DuplicateAnswer m_answer{DUPLICATE_IGNORE, false};

    wxDECLARE_EVENT_TABLE();
};
