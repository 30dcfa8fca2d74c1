// SPDX-License-Identifier: GPL-3.0-or-later
// The question asked during a run when an output file exists and the settings say Ask.
#pragma once

#include <wx/dialog.h>

#include "core/convert/output_plan.h"

class wxCheckBox;

// What the person answered about one existing file.
struct OverwriteAnswer {
    Overwrite choice = Overwrite::Never;  // Always (replace), Never (skip) or Rename (number)
    bool applyToAll = false;              // give the same answer for the rest of the run
};

// "The file '<name>' already exists." with Replace, Skip and Number and "Apply to all". Each
// button keeps its answer (GetAnswer) and ends the dialog with wxID_OK; any other way out
// answers Skip, for this file only.
class OverwriteDialog : public wxDialog {
public:
    // `fileName` is the existing file's name, shown without its folder.
    OverwriteDialog(wxWindow* parent, const wxString& fileName);

    // The button pressed and the check box's state then; Skip before any button.
    OverwriteAnswer GetAnswer() const { return m_answer; }

    wxCheckBox* m_applyToAllCheck = nullptr;

private:
    void Answer(Overwrite choice);
    void OnClose(wxCloseEvent& event);

    OverwriteAnswer m_answer;
};
