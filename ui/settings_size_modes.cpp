// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook's Size page below its first two radio buttons: the other sizes, their
// crop and background, and never enlarging.
#include <iterator>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/accessible_names.h"
#include "ui/ids.h"
#include "ui/settings_panel.h"

namespace {

// The mode box's items, in their order.
const struct {
    const char* label;
    // Classic has no row in this table, so the box cannot offer it; ShowSizeChoices falls back to
    // the first row for a mode it does not find.
    SizeMode value;
} kModeItems[] = {
    {"Long side", SizeMode::LongSide},
    {"Short side", SizeMode::ShortSide},
    {"Width", SizeMode::Width},
    {"Height", SizeMode::Height},
    {"Fit", SizeMode::Fit},
    {"Fill", SizeMode::Fill},
    {"Pad", SizeMode::Pad},
    {"Megapixels", SizeMode::Megapixels},
};

// The crop box's items, in CropAnchor order.
const char* const kCropLabels[] = {"Centre",   "Top",       "Bottom",      "Left",         "Right",
                                   "Top left", "Top right", "Bottom left", "Bottom right", "Smart"};
// The selected index is cast straight to CropAnchor and back, so the labels must keep the enum's
// order. This checks their number against kCropWords, not their order.
static_assert(std::size(kCropLabels) == std::size(kCropWords));

constexpr int kBorder = 5;  // as the rows above
constexpr int kCentreAll = wxALIGN_CENTER_VERTICAL | wxALL;

}  // namespace

// Creates the controls without placing or naming them: NameSizeModeControls and LayoutSizeModes
// use the pointers set here and so must run later. m_sizePage has to exist already. wxWidgets
// takes the creation order as the Tab order, so moving a line here changes how the keyboard walks
// the page.
void SettingsPanel::CreateSizeModeControls()
{
    wxWindow* page = m_sizePage;
    // Without wxRB_GROUP the button joins the group of the radio buttons created before it on the
    // page, so it has to come after them to exclude them.
    m_otherSizeRadio = new wxRadioButton(page, ID_OTHER_SIZE, "Other size");
    m_sizeModeChoice = new wxChoice(page, wxID_ANY);
    // Appended in table order, which makes the box's selection index an index into kModeItems.
    for (const auto& item : kModeItems)
        m_sizeModeChoice->Append(item.label);
    m_sizeFirstText = new wxTextCtrl(page, wxID_ANY, wxEmptyString);
    m_sizeByLabel = new wxStaticText(page, wxID_ANY, "x");
    m_sizeSecondText = new wxTextCtrl(page, wxID_ANY, wxEmptyString);
    m_sizeUnitLabel = new wxStaticText(page, wxID_ANY, "px");
    m_cropLabel = new wxStaticText(page, wxID_ANY, "Crop");
    m_cropChoice = new wxChoice(page, wxID_ANY);
    for (const char* label : kCropLabels)
        m_cropChoice->Append(label);
    m_backgroundLabel = new wxStaticText(page, wxID_ANY, "Background");
    m_backgroundPicker = new wxColourPickerCtrl(page, wxID_ANY, *wxBLACK);
    m_transparentCheck = new wxCheckBox(page, wxID_ANY, "Transparent");
    m_transparentCheck->SetToolTip("Transparent where the format keeps it, else black");
    m_shrinkOnlyCheck = new wxCheckBox(page, wxID_ANY, "Never enlarge");
    m_shrinkOnlyCheck->SetToolTip("A picture smaller than the size asked for keeps its size");

    // Skip passes the event on, so another handler for the same box still gets it.
    const auto applyRules = [this](wxCommandEvent& event) {
        ApplySizeModeRules();
        event.Skip();
    };
    m_sizeModeChoice->Bind(wxEVT_CHOICE, applyRules);
    m_transparentCheck->Bind(wxEVT_CHECKBOX, applyRules);
}

// Gives the controls names for assistive tools, taken from the visible labels where there is one,
// so a changed label changes the name too.
void SettingsPanel::NameSizeModeControls()
{
    SetAccessibleName(m_sizeModeChoice, m_otherSizeRadio->GetLabel(), m_otherSizeRadio);
    SetAccessibleName(m_sizeSecondText, "Height", m_otherSizeRadio);
    DetachAccessibleLabel(m_sizeByLabel);
    DetachAccessibleLabel(m_sizeUnitLabel);
    SetAccessibleName(m_cropChoice, m_cropLabel->GetLabel(), m_cropLabel);
    // The colour picker is a composite; the name goes to the inner control that the user operates.
    SetAccessibleName(m_backgroundPicker->GetPickerCtrl(), m_backgroundLabel->GetLabel(),
                      m_backgroundLabel);
    ApplySizeModeRules();  // names the first field after the mode
}

void SettingsPanel::LayoutSizeModes(wxSizer* page)
{
    // A width of 63 pixels, while -1 leaves the height to the control.
    m_sizeFirstText->SetMinSize(wxSize(63, -1));
    m_sizeSecondText->SetMinSize(wxSize(63, -1));
    // Adds one horizontal line of controls to `page`, centred on each other, with kBorder on all
    // sides. The page's sizer owns the line afterwards.
    const auto row = [&](std::initializer_list<wxWindow*> controls) {
        wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls)
            line->Add(control, 0, kCentreAll, kBorder);
        page->Add(line, 0, 0, 0);
    };
    row({m_otherSizeRadio, m_sizeModeChoice, m_sizeFirstText, m_sizeByLabel, m_sizeSecondText,
         m_sizeUnitLabel});
    row({m_cropLabel, m_cropChoice, m_backgroundLabel, m_backgroundPicker, m_transparentCheck});
    row({m_shrinkOnlyCheck});
}

// Fills the controls and then lets ApplyRadioRules settle what is enabled. When choices.other is
// false the radio buttons are left as they are, so another one of the group has to be chosen
// elsewhere.
void SettingsPanel::ShowSizeChoices(const SizeChoices& choices)
{
    if (choices.other)
        m_otherSizeRadio->SetValue(true);
    // Row 0, the long side, stands when the mode is not in the table.
    int mode = 0;
    for (size_t i = 0; i < std::size(kModeItems); ++i)
        if (kModeItems[i].value == choices.mode)
            mode = int(i);
    m_sizeModeChoice->SetSelection(mode);
    // ChangeValue, unlike SetValue, sends no text event, so filling the page does not look like
    // typing.
    m_sizeFirstText->ChangeValue(choices.first);
    m_sizeSecondText->ChangeValue(choices.second);
    m_cropChoice->SetSelection(int(choices.crop));
    m_backgroundPicker->SetColour(choices.background);
    m_transparentCheck->SetValue(choices.transparent);
    m_shrinkOnlyCheck->SetValue(choices.shrinkOnly);
    ApplyRadioRules();
}

// Takes the page as it stands, with the numbers still as typed text; ReadSizeChoices is what
// checks them. Disabled controls are read as well, so a value survives a change of mode.
SizeChoices SettingsPanel::GetSizeChoices() const
{
    SizeChoices choices;
    choices.other = m_otherSizeRadio->GetValue();
    const int mode = m_sizeModeChoice->GetSelection();
    // With nothing selected the index is -1 and the default of SizeChoices stays, the long side
    // here and the centre for the crop below.
    if (mode >= 0 && mode < int(std::size(kModeItems)))
        choices.mode = kModeItems[mode].value;
    choices.first = m_sizeFirstText->GetValue();
    choices.second = m_sizeSecondText->GetValue();
    const int crop = m_cropChoice->GetSelection();
    if (crop >= 0 && crop < int(std::size(kCropLabels)))
        choices.crop = CropAnchor(crop);
    choices.transparent = m_transparentCheck->GetValue();
    choices.background = m_backgroundPicker->GetColour();
    choices.shrinkOnly = m_shrinkOnlyCheck->GetValue();
    return choices;
}

// Enables the fields that the chosen mode uses and disables the rest. With Fill, for example, both
// number fields and the crop box are on and the background is off; with Megapixels just the first
// field is on and its unit reads MP. Everything is off while another radio button is chosen,
// except never enlarging, which is not touched here.
void SettingsPanel::ApplySizeModeRules()
{
    const bool other = m_otherSizeRadio->GetValue();
    const SizeMode mode = GetSizeChoices().mode;
    const bool box = other && TakesBox(mode);
    // The first field is a width beside a height, else the size the mode names.
    SetAccessibleName(m_sizeFirstText,
                      TakesBox(mode) ? wxString("Width") : m_sizeModeChoice->GetStringSelection(),
                      m_otherSizeRadio);
    m_sizeModeChoice->Enable(other);
    m_sizeFirstText->Enable(other);
    m_sizeByLabel->Enable(box);
    m_sizeSecondText->Enable(box);
    m_sizeUnitLabel->SetLabel(mode == SizeMode::Megapixels ? "MP" : "px");
    m_sizeUnitLabel->Enable(other);
    const bool fill = other && mode == SizeMode::Fill;
    m_cropLabel->Enable(fill);
    m_cropChoice->Enable(fill);
    const bool pad = other && mode == SizeMode::Pad;
    m_transparentCheck->Enable(pad);
    // A colour matters only for a pad that is not transparent, which is why the check box also
    // runs these rules.
    m_backgroundLabel->Enable(pad && !m_transparentCheck->GetValue());
    m_backgroundPicker->Enable(pad && !m_transparentCheck->GetValue());
}
