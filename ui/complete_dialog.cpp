// SPDX-License-Identifier: GPL-3.0-or-later
// The box at the end of a run.
#include "ui/complete_dialog.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/text_wrap.h"

namespace {

// Lays out the box shown when a run ends and saves the run's report on request. The constructor
// builds the summary, the details area if anything failed, and the button row. On "Save report"
// the path goes from m_chooseReportPath to m_saveReport, and the outcome is shown to the user. The
// chooser has a default, but m_saveReport starts empty and must be set by the owner before the
// button does anything.
constexpr int kTextWidth = 460;
constexpr int kDetailRows = 8;  // lines the details area shows before it scrolls

bool ChooseReportPath(wxWindow* parent, wxString& path)
{
    // `path` is both the suggestion and the result: it is split into folder and name to start the
    // chooser, and stays as it was when the user cancels.
    const wxFileName start(path);
    wxFileDialog dialog(parent, "Save report", start.GetPath(), start.GetFullName(),
                        "report files (*.tsv)|*.tsv|all files|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

}  // namespace

CompleteDialog::CompleteDialog(wxWindow* parent, const wxString& caption, const wxString& message,
                               const std::vector<RunFailure>& failures, const wxString& reportPath)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_message(message), m_reportPath(reportPath)
{
    // The lambda holds `this`, so a copy of it must not outlive the dialog.
    m_chooseReportPath = [this](wxString& path) { return ChooseReportPath(this, path); };

    wxBoxSizer* summary = new wxBoxSizer(wxHORIZONTAL);
    const wxBitmap sign = wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX);
    if (sign.IsOk())
        summary->Add(new wxStaticBitmap(this, wxID_ANY, sign), 0, wxRIGHT, 12);
    wxStaticText* text = new wxStaticText(this, wxID_ANY, wxEmptyString);
    text->SetLabelText(WrapText(*text, message, kTextWidth));  // a '&' is no mnemonic
    summary->Add(text, 1, wxALIGN_CENTRE_VERTICAL);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(summary, 0, wxEXPAND | wxALL, 15);
    if (!failures.empty()) {
        wxString lines;
        // The line break goes before each entry but the first, so no empty line ends the text.
        for (const RunFailure& failure : failures)
            lines += (lines.empty() ? "" : "\n") + failure.name + ": " + failure.reason;
        wxStaticText* label = new wxStaticText(this, wxID_ANY, "Failed files and their reasons:");
        m_details = new wxTextCtrl(this, wxID_ANY, lines, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
        // Three failures give a height of four character heights plus 12 pixels; twenty are capped
        // at eight rows, so nine plus 12.
        const int rows = std::min<int>(kDetailRows, int(failures.size()));
        m_details->SetMinSize(
            wxSize(kTextWidth + 60, (rows + 1) * m_details->GetCharHeight() + 12));
        top->Add(label, 0, wxLEFT | wxRIGHT, 15);
        top->Add(m_details, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 15);
    }

    // The path arrives after layout, so the label keeps the width its sizer gave it and shortens a
    // long path in the middle.
    m_savedText = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    m_saveReportButton = new wxButton(this, wxID_SAVE, "Save report");
    wxButton* ok = new wxButton(this, wxID_OK, "OK");
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_savedText, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 8);
    buttons->Add(m_saveReportButton, 0, wxRIGHT, 8);
    buttons->Add(ok);
    top->Add(buttons, 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);

    m_saveReportButton->Bind(wxEVT_BUTTON, &CompleteDialog::OnSaveReport, this);
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK);
    ok->SetDefault();
    ok->SetFocus();  // Return closes the box, as the message box it grew from did
    Centre(wxBOTH);
}

wxString CompleteDialog::GetDetails() const
{
    return m_details ? m_details->GetValue() : wxString();
}

void CompleteDialog::OnSaveReport(wxCommandEvent&)
{
    // Work on a copy, so that a cancelled or failed save leaves the remembered path alone. With no
    // writer set, the chooser is not even opened.
    wxString path = m_reportPath;
    if (!m_saveReport || !m_chooseReportPath(path))
        return;
    const imaging::Status s = m_saveReport(path);
    if (!s) {
        wxMessageBox(wxString::FromUTF8(s.Message()), "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    m_reportPath = path;  // a second save starts where the first went
    m_savedText->SetLabelText("Report saved as " + path);
    // The label may show the path shortened; the tooltip has it whole.
    m_savedText->SetToolTip(path);
}
