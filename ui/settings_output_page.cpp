// The settings notebook's Output page: metadata, colours, the name template with the name it
// makes, existing files and dates.
#include <iterator>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/convert/output_plan.h"
#include "core/native_path.h"
#include "ui/settings_panel.h"

namespace {

// The items of the two boxes, in their order, with what each means.
const struct {
    const char* label;
    MetadataChoice value;
} kMetadataItems[] = {
    {"Keep all", MetadataChoice::KeepAll},
    {"Remove personal data", MetadataChoice::RemovePersonal},
    {"Remove all", MetadataChoice::RemoveAll},
};

const struct {
    const char* label;
    Overwrite value;
} kExistingItems[] = {
    {"Number the new file", Overwrite::Rename},
    {"Skip it", Overwrite::Never},
    {"Replace it", Overwrite::Always},
    {"Ask", Overwrite::Ask},
};

// The name line's stand-in when the list is empty.
const char kExampleName[] = "photo.jpg";

// The page is as tall as the Watermark page, the tallest of the others, so that the notebook
// keeps its height: two pixels around each control instead of the other pages' five.
constexpr int kTightBorder = 2;
constexpr int kSideBorder = 3;

// Every value has its item.
template <class Items, class Value> int FindItem(const Items& items, Value value)
{
    int found = 0;
    for (size_t i = 0; i < std::size(items); ++i)
        if (items[i].value == value)
            found = int(i);
    return found;
}

}  // namespace

void SettingsPanel::CreateOutputPage()
{
    wxPanel* page = m_outputPage;
    m_metadataLabel = new wxStaticText(page, wxID_ANY, "Metadata");
    m_metadataChoice = new wxChoice(page, wxID_ANY);
    for (const auto& item : kMetadataItems)
        m_metadataChoice->Append(item.label);
    m_srgbCheck = new wxCheckBox(page, wxID_ANY, "Convert colours to sRGB");
    m_namesLabel = new wxStaticText(page, wxID_ANY, "File names");
    m_namesText = new wxTextCtrl(page, wxID_ANY, wxEmptyString);
    m_namesText->SetToolTip("{name} {n} {n:3} {width} {height} {date} {format} and any text");
    // Shortened at its end when too long; the tooltip holds all of it.
    m_nameLine = new wxStaticText(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_existingLabel = new wxStaticText(page, wxID_ANY, "Existing files");
    m_existingChoice = new wxChoice(page, wxID_ANY);
    for (const auto& item : kExistingItems)
        m_existingChoice->Append(item.label);
    m_keepDatesCheck = new wxCheckBox(page, wxID_ANY, "Keep the source's dates");

    m_namesText->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        UpdateNameLine();
        event.Skip();
    });
    // The extension of the name shown is the format's word.
    m_formatCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        UpdateNameLine();
        event.Skip();
    });
}

void SettingsPanel::LayoutOutputPage()
{
    wxBoxSizer* page = new wxBoxSizer(wxVERTICAL);
    // Each format's encoder choices (quality, lossless, effort) will have a row of their own
    // here, above the rest.
    m_encodingRow = new wxBoxSizer(wxHORIZONTAL);
    page->Add(m_encodingRow, 0, wxEXPAND, 0);

    wxGridBagSizer* grid = new wxGridBagSizer(0, 4);
    const int centreAll = wxALIGN_CENTER_VERTICAL | wxALL;
    grid->Add(m_metadataLabel, wxGBPosition(0, 0), wxDefaultSpan, centreAll, kTightBorder);
    grid->Add(m_metadataChoice, wxGBPosition(0, 1), wxDefaultSpan, centreAll | wxEXPAND,
              kTightBorder);
    grid->Add(m_srgbCheck, wxGBPosition(0, 2), wxDefaultSpan, centreAll, kTightBorder);
    grid->Add(m_namesLabel, wxGBPosition(1, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP, kTightBorder);
    grid->Add(m_namesText, wxGBPosition(1, 1), wxGBSpan(1, 2), wxEXPAND | wxLEFT | wxRIGHT | wxTOP,
              kTightBorder);
    grid->Add(m_nameLine, wxGBPosition(2, 1), wxGBSpan(1, 2),
              wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kTightBorder);
    grid->Add(m_existingLabel, wxGBPosition(3, 0), wxDefaultSpan, centreAll, kTightBorder);
    grid->Add(m_existingChoice, wxGBPosition(3, 1), wxDefaultSpan, centreAll | wxEXPAND,
              kTightBorder);
    grid->Add(m_keepDatesCheck, wxGBPosition(3, 2), wxDefaultSpan, centreAll, kTightBorder);
    page->Add(grid, 0, wxLEFT | wxRIGHT | wxTOP, kSideBorder);
    m_nameLine->SetMinSize(wxSize(1, m_nameLine->GetCharHeight()));
    m_outputPage->SetSizer(page);

    AddPage(m_outputPage, "Output", false);
}

void SettingsPanel::ShowOutputChoices(const OutputChoices& choices)
{
    m_metadataChoice->SetSelection(FindItem(kMetadataItems, choices.metadata));
    m_srgbCheck->SetValue(choices.toSrgb);
    m_namesText->ChangeValue(choices.names);
    m_existingChoice->SetSelection(FindItem(kExistingItems, choices.existing));
    m_keepDatesCheck->SetValue(choices.keepDates);
    UpdateNameLine();
}

OutputChoices SettingsPanel::GetOutputChoices() const
{
    OutputChoices choices;
    const int metadata = m_metadataChoice->GetSelection();
    if (metadata >= 0 && metadata < int(std::size(kMetadataItems)))
        choices.metadata = kMetadataItems[metadata].value;
    choices.toSrgb = m_srgbCheck->GetValue();
    choices.names = m_namesText->GetValue();
    const int existing = m_existingChoice->GetSelection();
    if (existing >= 0 && existing < int(std::size(kExistingItems)))
        choices.existing = kExistingItems[existing].value;
    choices.keepDates = m_keepDatesCheck->GetValue();
    return choices;
}

imaging::Status SettingsPanel::ReadOutputParams(ConvertParams& params) const
{
    const OutputChoices choices = GetOutputChoices();
    params.m_metadata = choices.metadata;
    params.m_toSrgb = choices.toSrgb;
    params.m_overwrite = choices.existing;
    params.m_keepDates = choices.keepDates;
    return ReadNames(choices.names, params.m_names);
}

void SettingsPanel::SetNameSample(const wxString& fileName, size_t number)
{
    m_sampleName = fileName;
    m_sampleNumber = number;
    UpdateNameLine();
}

wxString SettingsPanel::GetNameLine() const
{
    return m_nameLine->GetLabelText();
}

void SettingsPanel::UpdateNameLine()
{
    const wxString typed = m_namesText->GetValue();
    NameTemplate names;
    wxString line;
    const imaging::Status s = ReadNames(typed, names);
    if (s) {
        // The output's size and the date taken are known only once the picture is made: the
        // line shows those fields as they are typed.
        for (NameTemplate::Piece& piece : names.pieces) {
            if (piece.field == NameTemplate::Field::Width)
                piece = {NameTemplate::Field::Text, "{width}", 0};
            else if (piece.field == NameTemplate::Field::Height)
                piece = {NameTemplate::Field::Text, "{height}", 0};
            else if (piece.field == NameTemplate::Field::Date)
                piece = {NameTemplate::Field::Text, "{date}", 0};
        }
        const wxString source = m_sampleName.empty() ? wxString(kExampleName) : m_sampleName;
        const std::string word = m_formatCombo->GetValue().utf8_string();
        NameFields fields;
        fields.name = BaseName(ToNativePath(source));
        fields.number = m_sampleName.empty() ? 1 : m_sampleNumber;
        fields.format = word;
        wxString made = FromNativePath(MakeName(names, fields).c_str());
        if (!word.empty())
            made += "." + wxString::FromUTF8(word);
        line = source + " becomes " + made;
        m_nameLine->SetForegroundColour(wxNullColour);
    } else {
        line = GetNamesReason(typed, s);
        m_nameLine->SetForegroundColour(*wxRED);
    }
    if (line != m_nameLine->GetLabelText()) {
        m_nameLine->SetLabelText(line);  // a '&' in a file name is no mnemonic
        m_nameLine->SetToolTip(line);
    }
}
