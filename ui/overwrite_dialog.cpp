// SPDX-License-Identifier: GPL-3.0-or-later
// The existing-file question of a run.
#include "ui/overwrite_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/text_wrap.h"

OverwriteDialog::OverwriteDialog(wxWindow* parent, const wxString& fileName)
    : wxDialog(parent, wxID_ANY, "File exists", wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    const wxString message = wxString::Format("The file '%s' already exists.", fileName);
    wxStaticText* text = new wxStaticText(this, wxID_ANY, wxEmptyString);
    // Within 320 pixels, even a long file name without blanks; a '&' is no mnemonic.
    text->SetLabelText(WrapText(*text, message, 320));
    const struct {
        const char* label;
        Overwrite choice;
    } buttons[] = {
        {"Replace", Overwrite::Always},
        {"Skip", Overwrite::Never},
        {"Number", Overwrite::Rename},
    };
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& b : buttons) {
        wxButton* button = new wxButton(this, wxID_ANY, b.label);
        button->Bind(wxEVT_BUTTON, [this, choice = b.choice](wxCommandEvent&) { Answer(choice); });
        row->Add(button, 0, wxALL, 4);
    }
    m_applyToAllCheck = new wxCheckBox(this, wxID_ANY, "Apply to all");

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(text, 0, wxALL, 15);
    top->Add(m_applyToAllCheck, 0, wxLEFT | wxRIGHT, 15);
    top->Add(row, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    Bind(wxEVT_CLOSE_WINDOW, &OverwriteDialog::OnClose, this);
    Centre(wxBOTH);
}

void OverwriteDialog::Answer(Overwrite choice)
{
    m_answer = {choice, m_applyToAllCheck->GetValue()};
    if (IsModal())  // a second click before the dialog is gone must not end it twice
        EndModal(wxID_OK);
}

void OverwriteDialog::OnClose(wxCloseEvent&)
{
    // Escape or the window manager: keep this file, and ask again about the next one.
    m_answer = {Overwrite::Never, false};
    if (IsModal())
        EndModal(wxID_CANCEL);
}
