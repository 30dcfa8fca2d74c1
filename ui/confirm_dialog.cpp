// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate-file question.
#include "ui/confirm_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/text_wrap.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ConfirmDialog, wxDialog)
    EVT_BUTTON(DUPLICATE_RENAME, ConfirmDialog::OnRenameButton)
    EVT_BUTTON(DUPLICATE_REPLACE, ConfirmDialog::OnReplaceButton)
    EVT_BUTTON(DUPLICATE_CANCEL, ConfirmDialog::OnCancelButton)
    EVT_BUTTON(DUPLICATE_IGNORE, ConfirmDialog::OnIgnoreButton)
    EVT_CLOSE(ConfirmDialog::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    ConfirmDialog::ConfirmDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxString& message, const wxPoint& pos, const wxSize& size,
                                 long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog")
{
    // The control is made before the text is wrapped because WrapText takes it as an argument.
    wxStaticText* text = new wxStaticText(this, wxID_ANY, message);
    // Within 320 pixels, even a long file name without blanks.
    text->SetLabel(WrapText(*text, message, 320));
    // The DuplicateChoice values double as window ids: the event table routes each click by them,
    // and the handlers pass the same values to Answer.
    wxButton* rename = new wxButton(this, DUPLICATE_RENAME, "Rename");
    wxButton* replace = new wxButton(this, DUPLICATE_REPLACE, "Replace");
    wxButton* ignore = new wxButton(this, DUPLICATE_IGNORE, "Ignore");
    wxButton* cancel = new wxButton(this, DUPLICATE_CANCEL, "Cancel");
    m_applyToAllCheck = new wxCheckBox(this, wxID_ANY, "Apply to all");

    wxBoxSizer* messageSizer = new wxBoxSizer(wxVERTICAL);
    messageSizer->Add(20, 10);
    messageSizer->Add(text, 0, wxALL, 5);
    messageSizer->Add(20, 10);
    // Four columns with 5 pixels between them, so the buttons stand in one row in the order of the
    // list below.
    wxGridSizer* buttons = new wxGridSizer(4, 0, 5);
    for (wxButton* button : {rename, replace, ignore, cancel})
        buttons->Add(button, 0, wxALIGN_CENTER_VERTICAL, 0);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(messageSizer, 1, wxEXPAND, 0);
    top->Add(m_applyToAllCheck, 0, wxALL, 5);
    top->Add(buttons, 0, wxALL, 4);
    SetSizer(top);
    // Sizes the dialog to its contents, whatever size the caller passed in.
    top->Fit(this);
    Layout();
    // Replaces the title given to the constructor.
    SetTitle("Warning");
    Centre(wxBOTH);
}

void ConfirmDialog::Answer(DuplicateChoice choice, bool applyToAll)
{
    // Stored before the modal loop ends, so the answer is there when ShowModal returns. All four
    // buttons end with wxID_OK, even Cancel, so the caller has to look at the stored choice and
    // not only at the return code.
    m_answer = {choice, applyToAll};
    if (IsModal())  // a second click before the dialog is gone must not end it twice
        EndModal(wxID_OK);
}

void ConfirmDialog::OnRenameButton(wxCommandEvent&)
{
    Answer(DUPLICATE_RENAME, m_applyToAllCheck->GetValue());
}

void ConfirmDialog::OnReplaceButton(wxCommandEvent&)
{
    Answer(DUPLICATE_REPLACE, m_applyToAllCheck->GetValue());
}

void ConfirmDialog::OnCancelButton(wxCommandEvent&)
{
    Answer(DUPLICATE_CANCEL, m_applyToAllCheck->GetValue());
}

void ConfirmDialog::OnIgnoreButton(wxCommandEvent&)
{
    Answer(DUPLICATE_IGNORE, m_applyToAllCheck->GetValue());
}

void ConfirmDialog::OnClose(wxCloseEvent&)
{
    // Escape or the window manager: skip this file and keep asking about the next ones.
    m_answer = {DUPLICATE_IGNORE, false};
    // wxID_CANCEL tells a closed window from a pressed button. EndModal is valid only while the
    // dialog runs modally.
    if (IsModal())
        EndModal(wxID_CANCEL);
}
