// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook's Output page: metadata, colours, the name template with the name it
// makes, existing files and dates, and below them the encoder's settings.
#include <algorithm>
#include <iterator>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/convert/output_plan.h"
#include "core/native_path.h"
#include "imaging/format_registry.h"
#include "ui/accessible_names.h"
#include "ui/ids.h"
#include "ui/settings_panel.h"

namespace {

// The items of the two boxes, in their order, with what each means.
const struct {
    // The row's index is the item's index in the box, so a label and its meaning cannot drift
    // apart when rows move.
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

using Options = imaging::EncodeOptions;

const struct {
    const char* label;
    Options::Progressive value;
} kProgressiveItems[] = {
    {"Default scans", Options::Progressive::Default},
    {"Progressive", Options::Progressive::Yes},
    {"Baseline", Options::Progressive::No},
};

// Default and 4:2:0 are separate items, so a setting left at its default stays distinct from 4:2:0
// asked for by name.
const struct {
    const char* label;
    Options::Subsampling value;
} kSubsamplingItems[] = {
    {"Default colours (4:2:0)", Options::Subsampling::Default},
    {"4:2:0", Options::Subsampling::S420},
    {"4:2:2", Options::Subsampling::S422},
    {"4:4:4", Options::Subsampling::S444},
};

const struct {
    const char* label;
    Options::TiffCompression value;
} kCompressionItems[] = {
    {"No compression", Options::TiffCompression::None},
    {"LZW", Options::TiffCompression::Lzw},
    {"Deflate", Options::TiffCompression::Deflate},
    {"JPEG", Options::TiffCompression::Jpeg},
};

// The effort box: "Default", then 1 to 9 at their own index.
constexpr int kMostEffort = 9;

// The name line's stand-in when the list is empty.
const char kExampleName[] = "photo.jpg";

// The page is as tall as the Watermark page, the tallest of the others, so that the notebook
// keeps its height: two pixels around each control instead of the other pages' five.
constexpr int kTightBorder = 2;
// Left and right of each row; with the tight border inside it, the controls start 3 + 2 = 5 pixels
// from the page's edge.
constexpr int kSideBorder = 3;

// Every value has its item.
template <class Items, class Value> int FindItem(const Items& items, Value value)
{
    // A value without a row falls back to item 0, so the box still gets a valid selection.
    int found = 0;
    for (size_t i = 0; i < std::size(items); ++i)
        if (items[i].value == value)
            found = int(i);
    return found;
}

}  // namespace

// Item 0 of the preset box. GetChosenPreset reports it as an empty name, so this text does not
// leave the box as a preset's name.
const char* const kNoPreset = "(none)";

// Needs m_outputPage and m_formatCombo to exist already. The boxes filled from tables have no
// selection until ShowOutputChoices sets one; GetOutputChoices copes with that. The handlers are
// bound once the controls they reach have been made.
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

    m_qualityCheck = new wxCheckBox(page, wxID_ANY, "Quality");
    m_qualityCheck->SetToolTip("Unchecked: the format's own quality, shown beside");
    m_qualitySpin = new wxSpinCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS, 1, 100, 90);
    m_losslessCheck = new wxCheckBox(page, wxID_ANY, "Lossless");
    m_effortLabel = new wxStaticText(page, wxID_ANY, "Effort");
    m_effortChoice = new wxChoice(page, wxID_ANY);
    // Default takes index 0, so that effort 1 sits at index 1 and effort 9 at index 9, and the
    // selection is the effort itself.
    m_effortChoice->Append("Default");
    for (int effort = 1; effort <= kMostEffort; ++effort)
        m_effortChoice->Append(wxString::Format("%d", effort));
    m_effortChoice->SetToolTip("1: fastest, 9: smallest file");
    m_jpegLabel = new wxStaticText(page, wxID_ANY, "JPEG");
    m_progressiveChoice = new wxChoice(page, wxID_ANY);
    for (const auto& item : kProgressiveItems)
        m_progressiveChoice->Append(item.label);
    m_subsamplingChoice = new wxChoice(page, wxID_ANY);
    for (const auto& item : kSubsamplingItems)
        m_subsamplingChoice->Append(item.label);
    m_tiffLabel = new wxStaticText(page, wxID_ANY, "TIFF");
    m_compressionChoice = new wxChoice(page, wxID_ANY);
    for (const auto& item : kCompressionItems)
        m_compressionChoice->Append(item.label);
    m_maxSizeLabel = new wxStaticText(page, wxID_ANY, "At most");
    m_maxSizeText = new wxTextCtrl(page, wxID_ANY, wxEmptyString);
    m_maxSizeText->SetToolTip("The highest quality whose file fits; empty or 0: no limit");
    m_kbLabel = new wxStaticText(page, wxID_ANY, "KB");
    m_firstFrameCheck = new wxCheckBox(page, wxID_ANY, "First frame of animations only");
    m_firstFrameCheck->SetToolTip("Unchecked: animated GIF and WebP files stay animated in gif "
                                  "and webp");

    // Runs for each typed change. ShowOutputChoices uses ChangeValue, which sends no wxEVT_TEXT,
    // and calls UpdateNameLine itself.
    m_namesText->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        UpdateNameLine();
        event.Skip();
    });
    // The extension of the name shown is the format's word; the format decides which encoder
    // settings apply.
    m_formatCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        UpdateNameLine();
        ApplyEncoderRules();
        event.Skip();
    });
    // GetEncoderFields is given the choices as well as the format, so these three controls can
    // change which others apply. The handler captures only `this`, so its copies may outlive this
    // method.
    const auto applyRules = [this](wxCommandEvent& event) {
        ApplyEncoderRules();
        event.Skip();
    };
    m_qualityCheck->Bind(wxEVT_CHECKBOX, applyRules);
    m_losslessCheck->Bind(wxEVT_CHECKBOX, applyRules);
    m_compressionChoice->Bind(wxEVT_CHOICE, applyRules);
    CreatePresetControls();
}

// No handler is bound here: the box and the buttons carry ids by which a window further up can
// tell their events apart. The note starts out empty and is filled by ShowPresetNote.
void SettingsPanel::CreatePresetControls()
{
    wxWindow* page = m_outputPage;
    m_presetLabel = new wxStaticText(page, wxID_ANY, "Preset");
    m_presetChoice = new wxChoice(page, ID_PRESET_CHOICE);
    m_presetChoice->SetToolTip("Every page takes the preset's settings");
    m_presetChoice->SetMinSize(wxSize(160, -1));
    m_presetSaveButton = new wxButton(page, ID_PRESET_SAVE, "Save...");
    m_presetSaveButton->SetToolTip("Save the settings of every page as a preset");
    m_presetDeleteButton = new wxButton(page, ID_PRESET_DELETE, "Delete");
    m_presetDeleteButton->SetToolTip("Delete the chosen preset");
    m_presetImportButton = new wxButton(page, ID_PRESET_IMPORT, "Import...");
    m_presetImportButton->SetToolTip("Add a preset file to your presets");
    m_presetExportButton = new wxButton(page, ID_PRESET_EXPORT, "Export...");
    m_presetExportButton->SetToolTip("Write the settings of every page to a preset file");
    m_presetNote = new wxStaticText(page, wxID_ANY, wxEmptyString);
    ShowPresetNames({}, wxEmptyString);
}

void SettingsPanel::LayoutPresetControls(wxSizer* page)
{
    // Two rows: the page is no wider than the others.
    const int centreAll = wxALIGN_CENTER_VERTICAL | wxALL;
    const auto row = [&](std::initializer_list<wxWindow*> controls, int border) {
        wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls)
            line->Add(control, 0, centreAll, kTightBorder);
        page->Add(line, 0, wxLEFT | wxRIGHT | border, kSideBorder);
    };
    row({m_presetLabel, m_presetChoice, m_presetSaveButton, m_presetDeleteButton}, wxTOP);
    row({m_presetImportButton, m_presetExportButton}, 0);
    // Outside a row the note has no tight border of its own, so 3 + 2 = 5 pixels bring it level
    // with the controls above.
    page->Add(m_presetNote, 0, wxLEFT | wxRIGHT | wxBOTTOM, kSideBorder + kTightBorder);
}

// Rebuilds the whole list. Clear drops the selection as well, so the caller passes the name to
// select; one that is not in the list gives (none).
void SettingsPanel::ShowPresetNames(const std::vector<wxString>& names, const wxString& selected)
{
    m_presetChoice->Clear();
    m_presetChoice->Append(kNoPreset);
    for (const wxString& name : names)
        m_presetChoice->Append(name);
    SelectPreset(selected);
}

// Item 0, (none), and no selection, -1, both give an empty string, so callers have one case to
// test.
wxString SettingsPanel::GetChosenPreset() const
{
    const int item = m_presetChoice->GetSelection();
    return item > 0 ? m_presetChoice->GetString(item) : wxString();
}

// Setting the selection from code sends no wxEVT_CHOICE, so this only shows which preset is
// chosen. The search heeds case: Web does not find web.
void SettingsPanel::SelectPreset(const wxString& name)
{
    const int item = name.empty() ? wxNOT_FOUND : m_presetChoice->FindString(name, true);
    m_presetChoice->SetSelection(item == wxNOT_FOUND ? 0 : item);
}

void SettingsPanel::EnablePresetDelete(bool enable)
{
    m_presetDeleteButton->Enable(enable);
}

// The text is kept apart in m_presetNoteText because Wrap puts line breaks into the label: a
// comparison with the label would see a change where there is none. An unchanged note skips the
// new layout.
void SettingsPanel::ShowPresetNote(const wxString& note)
{
    if (note == m_presetNoteText)
        return;
    m_presetNoteText = note;
    // SetLabelText shows a '&' as it is, where SetLabel would take it for a mnemonic. It has to
    // come before Wrap, which breaks the label then present.
    m_presetNote->SetLabelText(note);
    m_presetNote->SetToolTip(note);
    // Leaves 4 x 3 = 12 pixels for the margins: a client width of 400 wraps at 388. While the page
    // is still tiny, the floor of 200 prevents a width near zero or below.
    m_presetNote->Wrap(std::max(200, m_outputPage->GetClientSize().x - 4 * kSideBorder));
    // The note may take more or fewer lines now: FitInside renews the area the page scrolls over,
    // and Layout places the controls anew.
    m_outputPage->FitInside();
    m_outputPage->Layout();
}

wxString SettingsPanel::GetPresetNote() const
{
    return m_presetNoteText;
}

void SettingsPanel::NameOutputControls()
{
    SetAccessibleName(m_metadataChoice, m_metadataLabel->GetLabel(), m_metadataLabel);
    SetAccessibleName(m_namesText, m_namesLabel->GetLabel(), m_namesLabel);
    SetAccessibleName(m_existingChoice, m_existingLabel->GetLabel(), m_existingLabel);
    SetAccessibleName(m_qualitySpin, m_qualityCheck->GetLabel(), m_qualityCheck);
    SetAccessibleName(m_effortChoice, m_effortLabel->GetLabel(), m_effortLabel);
    SetAccessibleName(m_progressiveChoice, "JPEG scans", m_jpegLabel);
    SetAccessibleName(m_subsamplingChoice, "JPEG colour subsampling");
    SetAccessibleName(m_compressionChoice, "TIFF compression", m_tiffLabel);
    // The unit is part of the name, which is why the KB label behind the field is detached.
    SetAccessibleName(m_maxSizeText, m_maxSizeLabel->GetLabel() + " (KB)", m_maxSizeLabel);
    DetachAccessibleLabel(m_kbLabel);
    SetAccessibleName(m_presetChoice, m_presetLabel->GetLabel(), m_presetLabel);
    // The buttons' own words, such as Save..., do not tell what they act on; heard alone, these
    // names do.
    SetAccessibleName(m_presetSaveButton, "Save preset");
    SetAccessibleName(m_presetDeleteButton, "Delete preset");
    SetAccessibleName(m_presetImportButton, "Import preset");
    SetAccessibleName(m_presetExportButton, "Export preset");
}

// The upper settings share a grid of three columns, with the name field and its line spanning the
// last two. The encoder's and the preset's rows are lines of their own, so their widths do not
// push the grid's columns apart.
void SettingsPanel::LayoutOutputPage()
{
    wxBoxSizer* page = new wxBoxSizer(wxVERTICAL);

    wxGridBagSizer* grid = new wxGridBagSizer(0, 4);
    const int centreAll = wxALIGN_CENTER_VERTICAL | wxALL;
    grid->Add(m_metadataLabel, wxGBPosition(0, 0), wxDefaultSpan, centreAll, kTightBorder);
    grid->Add(m_metadataChoice, wxGBPosition(0, 1), wxDefaultSpan, centreAll | wxEXPAND,
              kTightBorder);
    grid->Add(m_srgbCheck, wxGBPosition(0, 2), wxDefaultSpan, centreAll, kTightBorder);
    // No border below here and none above the name line, so the line sits right under the field it
    // explains.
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
    // A minimum width of 1 keeps a long name from widening the page; wxEXPAND over two columns
    // gives the line its real width. The height is one line of text, even while the label is
    // empty.
    m_nameLine->SetMinSize(wxSize(1, m_nameLine->GetCharHeight()));

    // The encoder's settings, below the rest, where the page scrolls to them.
    const auto row = [&](std::initializer_list<wxWindow*> controls) {
        wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls)
            line->Add(control, 0, centreAll, kTightBorder);
        page->Add(line, 0, wxLEFT | wxRIGHT, kSideBorder);
    };
    m_maxSizeText->SetMinSize(wxSize(80, -1));
    row({m_qualityCheck, m_qualitySpin, m_losslessCheck, m_effortLabel, m_effortChoice});
    row({m_jpegLabel, m_progressiveChoice, m_subsamplingChoice});
    row({m_tiffLabel, m_compressionChoice, m_maxSizeLabel, m_maxSizeText, m_kbLabel});
    row({m_firstFrameCheck});
    LayoutPresetControls(page);
    m_outputPage->SetSizer(page);

    AddPage(m_outputPage, "Output", false);
}

// UpdateNameLine and ApplyEncoderRules read the controls back, so they have to follow the last one
// set.
void SettingsPanel::ShowOutputChoices(const OutputChoices& choices)
{
    m_metadataChoice->SetSelection(FindItem(kMetadataItems, choices.metadata));
    m_srgbCheck->SetValue(choices.toSrgb);
    m_namesText->ChangeValue(choices.names);
    m_existingChoice->SetSelection(FindItem(kExistingItems, choices.existing));
    m_keepDatesCheck->SetValue(choices.keepDates);
    // -1 means the format's own quality: the box is unchecked, and ApplyEncoderRules fills in the
    // number. With 75 the box is checked and the spin control shows 75.
    m_qualityCheck->SetValue(choices.quality != -1);
    if (choices.quality != -1)
        m_qualitySpin->SetValue(choices.quality);
    m_losslessCheck->SetValue(choices.lossless);
    // Index and effort are the same number; -1 or anything else outside 1 to 9 selects Default.
    m_effortChoice->SetSelection(
        choices.effort >= 1 && choices.effort <= kMostEffort ? choices.effort : 0);
    m_progressiveChoice->SetSelection(FindItem(kProgressiveItems, choices.progressive));
    m_subsamplingChoice->SetSelection(FindItem(kSubsamplingItems, choices.subsampling));
    m_compressionChoice->SetSelection(FindItem(kCompressionItems, choices.compression));
    m_maxSizeText->ChangeValue(choices.maxKb);
    m_firstFrameCheck->SetValue(choices.firstFrame);
    UpdateNameLine();
    ApplyEncoderRules();
}

// Works from what the controls hold now, so it needs no arguments and can run after any change.
// Apart from the quality shown, it only enables and disables: values in disabled controls stay.
void SettingsPanel::ApplyEncoderRules()
{
    const imaging::FormatRow* format =
        imaging::FindOutputFormat(m_formatCombo->GetValue().utf8_string());
    const EncoderFields fields = GetEncoderFields(format, GetOutputChoices());
    m_qualityCheck->Enable(fields.quality);
    m_qualitySpin->Enable(fields.quality && m_qualityCheck->GetValue());
    // While the box is unchecked the spin control shows the format's default, which replaces a
    // number typed earlier: after 75 and unchecking, checking the box again starts from the
    // default.
    if (!m_qualityCheck->GetValue())
        m_qualitySpin->SetValue(GetDefaultQuality(format));
    m_losslessCheck->Enable(fields.lossless);
    m_effortLabel->Enable(fields.effort);
    m_effortChoice->Enable(fields.effort);
    m_jpegLabel->Enable(fields.progressive || fields.subsampling);
    m_progressiveChoice->Enable(fields.progressive);
    m_subsamplingChoice->Enable(fields.subsampling);
    m_tiffLabel->Enable(fields.compression);
    m_compressionChoice->Enable(fields.compression);
    // The size limit is met by choosing the quality, so it goes with the quality field; it stays
    // open when the Quality box is unchecked.
    m_maxSizeLabel->Enable(fields.quality);
    m_maxSizeText->Enable(fields.quality);
    m_kbLabel->Enable(fields.quality);
}

// Disabled controls are read too; whether their values count is not decided here. Where a table
// box has no selection, the index -1 fails the check and the member keeps its default from
// OutputChoices.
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
    choices.quality = m_qualityCheck->GetValue() ? m_qualitySpin->GetValue() : -1;
    choices.lossless = m_losslessCheck->GetValue();
    const int effort = m_effortChoice->GetSelection();
    choices.effort = effort >= 1 && effort <= kMostEffort ? effort : -1;
    const int progressive = m_progressiveChoice->GetSelection();
    if (progressive >= 0 && progressive < int(std::size(kProgressiveItems)))
        choices.progressive = kProgressiveItems[progressive].value;
    const int subsampling = m_subsamplingChoice->GetSelection();
    if (subsampling >= 0 && subsampling < int(std::size(kSubsamplingItems)))
        choices.subsampling = kSubsamplingItems[subsampling].value;
    const int compression = m_compressionChoice->GetSelection();
    if (compression >= 0 && compression < int(std::size(kCompressionItems)))
        choices.compression = kCompressionItems[compression].value;
    choices.maxKb = m_maxSizeText->GetValue();
    choices.firstFrame = m_firstFrameCheck->GetValue();
    return choices;
}

// params.m_format must be set before the call, as the encoder's choices are read with it. The
// plain settings are written before the names are checked, so a failure leaves `params` partly
// filled.
imaging::Status SettingsPanel::ReadOutputParams(ConvertParams& params) const
{
    const OutputChoices choices = GetOutputChoices();
    params.m_metadata = choices.metadata;
    params.m_toSrgb = choices.toSrgb;
    params.m_overwrite = choices.existing;
    params.m_keepDates = choices.keepDates;
    params.m_firstFrame = choices.firstFrame;
    if (imaging::Status s = ReadNames(choices.names, params.m_names); !s)
        return s;
    return ReadEncoderChoices(choices, params.m_format, params);
}

// An empty name means that no source is known: the line then uses photo.jpg and number 1, whatever
// `number` is.
void SettingsPanel::SetNameSample(const wxString& fileName, size_t number)
{
    m_sampleName = fileName;
    m_sampleNumber = number;
    UpdateNameLine();
}

// The whole text, even where the control shows it shortened, and with a '&' as the name has it.
wxString SettingsPanel::GetNameLine() const
{
    return m_nameLine->GetLabelText();
}

// Parses the typed template into a local copy and shows the name made from it, or in red the
// reason why it cannot be read. The settings are not changed, so it can run at each keystroke,
// while the template is still incomplete.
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
            // `piece` is a reference, so the field becomes plain text in the template before
            // MakeName runs; `fields` is given no size or date for it to use.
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
        // MakeName's result gets the format's word as its extension: with png chosen and no
        // sample, the line starts with photo.jpg and ends in .png. An empty format box adds no
        // dot.
        wxString made = FromNativePath(MakeName(names, fields).c_str());
        if (!word.empty())
            made += "." + wxString::FromUTF8(word);
        line = source + " becomes " + made;
        // wxNullColour brings back the default colour after an error turned the line red.
        m_nameLine->SetForegroundColour(wxNullColour);
    } else {
        line = GetNamesReason(typed, s);
        m_nameLine->SetForegroundColour(*wxRED);
    }
    // GetLabelText undoes the escaping of '&' done by SetLabelText, so a name with a '&' compares
    // equal to itself. An equal line is not set again, which spares a needless redraw.
    if (line != m_nameLine->GetLabelText()) {
        m_nameLine->SetLabelText(line);  // a '&' in a file name is no mnemonic
        m_nameLine->SetToolTip(line);
    }
}
