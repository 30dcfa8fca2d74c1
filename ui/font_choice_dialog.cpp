// SPDX-License-Identifier: GPL-3.0-or-later
// The font and colour dialog of the text watermark.
#include "ui/font_choice_dialog.h"

#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/accessible_names.h"

namespace {

// Wide and tall enough for a sample in a large font; a larger one is cut at the edges.
const wxSize kSampleSize(360, 70);

}  // namespace

// Starts both pickers at the values passed in. The pickers and the sample must exist before the
// sizers take them and before ShowSample reads them.
FontChoiceDialog::FontChoiceDialog(wxWindow* parent, const wxFont& font, const wxColour& colour)
    : wxDialog(parent, wxID_ANY, "Font")
{
    m_fontPicker = new wxFontPickerCtrl(this, wxID_ANY, font);
    m_colourPicker = new wxColourPickerCtrl(this, wxID_ANY, colour);
    // wxST_NO_AUTORESIZE keeps the sample at its own size when ShowSample gives it another font;
    // otherwise the control would resize itself to the text and leave the layout.
    m_sample = new wxStaticText(this, wxID_ANY, "AaBbYyZz 0123", wxDefaultPosition, kSampleSize,
                                wxST_NO_AUTORESIZE | wxALIGN_CENTRE_HORIZONTAL);
    // The sizer takes this as the least size, so fitting the dialog cannot shrink the sample to
    // its text in the starting font.
    m_sample->SetMinSize(kSampleSize);

    wxFlexGridSizer* choices = new wxFlexGridSizer(2, 2, 5, 10);
    choices->AddGrowableCol(1);
    wxStaticText* fontLabel = new wxStaticText(this, wxID_ANY, "Font");
    wxStaticText* colourLabel = new wxStaticText(this, wxID_ANY, "Colour");
    choices->Add(fontLabel, 0, wxALIGN_CENTER_VERTICAL);
    choices->Add(m_fontPicker, 0, wxEXPAND);
    choices->Add(colourLabel, 0, wxALIGN_CENTER_VERTICAL);
    choices->Add(m_colourPicker, 0, wxALIGN_CENTER_VERTICAL);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(choices, 0, wxEXPAND | wxALL, 10);
    top->Add(m_sample, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Each label names its picker (not whatever window was made after it).
    SetAccessibleName(m_fontPicker->GetPickerCtrl(), fontLabel->GetLabel(), fontLabel);
    SetAccessibleName(m_colourPicker->GetPickerCtrl(), colourLabel->GetLabel(), colourLabel);
    // Called by hand this once: the handlers bound below hear of later changes, not of the
    // starting values.
    ShowSample();
    Centre(wxBOTH);

    m_fontPicker->Bind(wxEVT_FONTPICKER_CHANGED, [this](wxFontPickerEvent&) { ShowSample(); });
    m_colourPicker->Bind(wxEVT_COLOURPICKER_CHANGED,
                         [this](wxColourPickerEvent&) { ShowSample(); });
}

wxFont FontChoiceDialog::GetChosenFont() const
{
    return m_fontPicker->GetSelectedFont();
}

wxColour FontChoiceDialog::GetChosenColour() const
{
    return m_colourPicker->GetColour();
}

// Takes font and colour from the pickers themselves, so the sample shows what GetChosenFont and
// GetChosenColour would return at this moment.
void FontChoiceDialog::ShowSample()
{
    m_sample->SetFont(GetChosenFont());
    m_sample->SetForegroundColour(GetChosenColour());
    m_sample->Refresh();
}
