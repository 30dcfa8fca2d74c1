// SPDX-License-Identifier: GPL-3.0-or-later
// The watermark text's font and colour, chosen together in one dialog.
#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/font.h>

class wxColourPickerCtrl;
class wxFontPickerCtrl;
class wxStaticText;

// A font picker, a colour picker and a sample line drawn with both; OK and Cancel. The system's
// own font chooser has no colour, so the two are offered side by side here. Read the choice
// with GetChosenFont and GetChosenColour after ShowModal returned wxID_OK.
class FontChoiceDialog : public wxDialog {
public:
    FontChoiceDialog(wxWindow* parent, const wxFont& font, const wxColour& colour);

    wxFont GetChosenFont() const;
    wxColour GetChosenColour() const;

    wxFontPickerCtrl* m_fontPicker = nullptr;
    wxColourPickerCtrl* m_colourPicker = nullptr;
    wxStaticText* m_sample = nullptr;

private:
    void ShowSample();
};
