// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook: its pages and their layout, the radio-button rules, and the reading of
// the conversion settings from the controls.
#include "ui/settings_panel.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/convert/convert_params.h"
#include "core/format_table.h"
#include "core/native_path.h"
#include "imaging/format_registry.h"
#include "ui/accessible_names.h"
#include "ui/ids.h"

namespace {

// The alignment items carry their own index as client data.
int g_alignIndex[] = {0, 1, 2, 3, 4};

// Tab traversal lets the Tab key move between the controls of a page; the three scrolled pages add
// a vertical scroll bar to this style.
constexpr long kPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;
constexpr int kBorder = 5;
// The border width given to a sizer counts only for the sides named in the flags. With wxALL an
// item gets kBorder on four sides; an item added with wxALIGN_CENTER_VERTICAL alone gets none,
// even where kBorder is passed.
constexpr int kCentreAll = wxALIGN_CENTER_VERTICAL | wxALL;
constexpr int kScrollStep = 8;  // pixels a click on a page's scroll bar moves

}  // namespace

// The order of the steps matters. The four page windows come first, as the controls need them as
// parents; the controls must exist before values are put in them, and the sizers measure them once
// they hold those values. Names are taken from the finished labels.
SettingsPanel::SettingsPanel(wxWindow* parent, const wxString& outputFolder, const wxString& format,
                             const OutputChoices& output, const SizeChoices& sizeChoices)
    : wxNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0)
{
    // The Output page holds more than the notebook's height shows: it scrolls, and the notebook
    // keeps the height of the other pages.
    auto* outputPage = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            kPanelStyle | wxVSCROLL);
    // A horizontal step of 0 turns scrolling off in that direction, so the page moves only up and
    // down.
    outputPage->SetScrollRate(0, kScrollStep);
    // The member is a plain wxPanel pointer, which has no SetScrollRate; that is why the rate is
    // set through the local pointer first.
    m_outputPage = outputPage;
    // The Watermark page scrolls to its further choices, below the first two rows.
    auto* watermarkPage = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                               kPanelStyle | wxVSCROLL);
    watermarkPage->SetScrollRate(0, kScrollStep);
    m_watermarkPage = watermarkPage;
    // The Size page scrolls to its other sizes, below the first two.
    auto* sizePage = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          kPanelStyle | wxVSCROLL);
    sizePage->SetScrollRate(0, kScrollStep);
    m_sizePage = sizePage;
    // This page is created last but shown first: the tabs follow the AddPage calls in LayoutPages,
    // not the order of creation.
    m_generalPage = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    CreateControls();
    CreateOutputPage();
    SetInitialValues(outputFolder, format);
    ShowOutputChoices(output);
    ShowSizeChoices(sizeChoices);
    LayoutPages();
    LayoutOutputPage();
    NameControls();
    // Radio buttons send command events, which climb from the button through its page to the
    // notebook, so this one binding serves the groups of all the pages.
    Bind(wxEVT_RADIOBUTTON, &SettingsPanel::OnRadioSelected, this);
}

// Names are mostly read back from the labels on show, so changing a label's text changes the
// accessible name with it.
void SettingsPanel::NameControls()
{
    // Each field is named by the label beside it; a radio button before its fields names them.
    SetAccessibleName(m_formatCombo, m_formatLabel->GetLabel(), m_formatLabel);
    SetAccessibleName(m_outputText, m_outputLabel->GetLabel(), m_outputLabel);
    SetAccessibleName(m_sizeFactorText, m_sizeFactorRadio->GetLabel(), m_sizeFactorRadio);
    // The permitted range is a description and not part of the name, which stays the radio
    // button's own text.
    SetAccessibleDescription(m_sizeFactorText, m_sizeFactorRangeLabel->GetLabel(),
                             m_sizeFactorRangeLabel);
    // One radio button, "Width x Height", stands before both fields. Its text would give them the
    // same name, so each gets its own word and only the relation is shared.
    SetAccessibleName(m_widthText, "Width", m_widthHeightRadio);
    SetAccessibleName(m_heightText, "Height", m_widthHeightRadio);
    DetachAccessibleLabel(m_byLabel);
    SetAccessibleName(m_watermarkText, "Watermark text", m_textRadio);
    SetAccessibleName(m_watermarkImageText, "Watermark image", m_imageRadio);
    SetAccessibleName(m_alignCombo, m_alignLabel->GetLabel(), m_alignLabel);
    SetAccessibleName(m_xText, m_xLabel->GetLabel(), m_xLabel);
    SetAccessibleName(m_yText, m_yLabel->GetLabel(), m_yLabel);
    NameSizeModeControls();
    NameMarkControls();
    NameOutputControls();
}

// Controls are created under the page they belong to. The order within a page matters: it is the
// order in which Tab visits them, and it decides which radio buttons form a group.
void SettingsPanel::CreateControls()
{
    m_formatLabel = new wxStaticText(m_generalPage, wxID_ANY, "Output Format");
    m_formatCombo = new wxComboBox(m_generalPage, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
    m_formatCombo->Append(GetOutputFormatWords());
    m_outputLabel = new wxStaticText(m_generalPage, wxID_ANY, "Output Folder");
    // Read-only for the user: the text changes through ShowOutputFolder, not by typing.
    m_outputText = new wxTextCtrl(m_generalPage, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxTE_READONLY);
    m_browseOutputButton = new wxButton(m_generalPage, ID_BROWSE_OUTPUT, "Browse");

    // No button here starts a group by style. Radio buttons under one parent join into one group,
    // so those of the Size page and those of the Watermark page don't switch each other off.
    m_sizeFactorRadio = new wxRadioButton(m_sizePage, ID_SIZE_FACTOR, "Size factor");
    m_sizeFactorText = new wxTextCtrl(m_sizePage, wxID_ANY, wxEmptyString);
    m_sizeFactorRangeLabel = new wxStaticText(m_sizePage, wxID_ANY, "(0.1-10)");
    m_widthHeightRadio = new wxRadioButton(m_sizePage, ID_WIDTH_HEIGHT, "Width x Height");
    m_widthText = new wxTextCtrl(m_sizePage, wxID_ANY, wxEmptyString);
    m_byLabel = new wxStaticText(m_sizePage, wxID_ANY, "x");
    m_heightText = new wxTextCtrl(m_sizePage, wxID_ANY, wxEmptyString);
    m_keepAspectCheck = new wxCheckBox(m_sizePage, wxID_ANY, "Keep aspect ratio");
    CreateSizeModeControls();  // after the first two: the third radio button joins their group

    m_textRadio = new wxRadioButton(m_watermarkPage, ID_WATERMARK_TEXT, "text");
    m_watermarkText = new wxTextCtrl(m_watermarkPage, wxID_ANY, wxEmptyString);
    m_fontButton = new wxButton(m_watermarkPage, ID_FONT, "Font");
    m_imageRadio = new wxRadioButton(m_watermarkPage, ID_WATERMARK_IMAGE, "image");
    m_watermarkImageText = new wxTextCtrl(m_watermarkPage, wxID_ANY, wxEmptyString);
    m_browseImageButton = new wxButton(m_watermarkPage, ID_BROWSE_IMAGE, "Browse");
    m_alignCombo = new wxComboBox(m_watermarkPage, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
    // The items go in by the order of kAlignWords, and ReadParams casts the selected index
    // straight to WatermarkAlign. The words and the enum must therefore keep the same order.
    for (const char* word : kAlignWords)
        m_alignCombo->Append(word);
    m_xLabel = new wxStaticText(m_watermarkPage, wxID_ANY, "X");
    m_xText = new wxTextCtrl(m_watermarkPage, wxID_ANY, wxEmptyString);
    m_yLabel = new wxStaticText(m_watermarkPage, wxID_ANY, "Y");
    m_yText = new wxTextCtrl(m_watermarkPage, wxID_ANY, wxEmptyString);
    m_previewButton = new wxButton(m_watermarkPage, ID_PREVIEW, "Preview");
    m_alignLabel = new wxStaticText(m_watermarkPage, wxID_ANY, "Alignment");
    CreateMarkControls();
}

// Sets the start state by hand, without ApplyRadioRules. The fields disabled here must match what
// those rules give for the same radio buttons: factor chosen, so width, height and aspect are off;
// text chosen, so the image field and its button are off.
void SettingsPanel::SetInitialValues(const wxString& outputFolder, const wxString& format)
{
    // A height of -1 leaves the height to the control's own best size; only the width is fixed
    // from below.
    m_outputText->SetMinSize(wxSize(200, -1));
    ShowOutputFolder(outputFolder);
    m_formatCombo->SetMinSize(wxSize(170, -1));
    SelectFormat(format);

    m_sizeFactorRadio->SetValue(true);
    m_sizeFactorText->SetValue("1");
    // Limits typing to 8 characters; whether the number is in range is checked later, in
    // ReadParams.
    m_sizeFactorText->SetMaxLength(8);
    m_widthText->Disable();
    m_heightText->Disable();
    m_keepAspectCheck->Disable();

    m_textRadio->SetValue(true);
    m_watermarkImageText->Disable();
    m_browseImageButton->Disable();

    m_watermarkText->SetMinSize(wxSize(200, -1));
    m_watermarkImageText->SetMinSize(wxSize(200, -1));
    m_xText->SetMinSize(wxSize(63, -1));
    m_yText->SetMinSize(wxSize(63, -1));
    FitAlignmentBox();
    m_alignCombo->SetSelection(0);
    // The box stores bare pointers and doesn't free them; they point into a file-level array that
    // outlives it. The array's length must not exceed the number of items, as client data can be
    // set only on an item that exists.
    for (unsigned i = 0; i < WXSIZEOF(g_alignIndex); ++i)
        m_alignCombo->SetClientData(i, &g_alignIndex[i]);
    m_xText->SetValue("0");
    m_yText->SetValue("0");

    // Gives ReadParams a usable font and colour even if the Font button is never pressed.
    m_watermarkFont = m_watermarkText->GetFont();
    m_watermarkColour = wxColour(0, 0, 0, 255);
}

// Puts the controls into sizers and adds the pages to the notebook. A page owns the sizer set on
// it, and a sizer owns those nested in it, so nothing here is deleted by hand.
void SettingsPanel::LayoutPages()
{
    // The arguments are rows, columns, then the vertical and horizontal gaps. Items fill the grid
    // row by row, so the order of the Add calls is the layout.
    wxFlexGridSizer* general = new wxFlexGridSizer(2, 3, 1, 1);
    general->Add(m_formatLabel, 0, kCentreAll, kBorder);
    general->Add(m_formatCombo, 0, kCentreAll, kBorder);
    // An empty cell 10 pixels wide. It fills the third column of the first row; without it the
    // folder's label would move up beside the format box.
    general->Add(10, 0, 0, kCentreAll, kBorder);
    general->Add(m_outputLabel, 0, kCentreAll, kBorder);
    general->Add(m_outputText, 0, kCentreAll, kBorder);
    general->Add(m_browseOutputButton, 0, kCentreAll, kBorder);
    m_generalPage->SetSizer(general);

    wxFlexGridSizer* size = new wxFlexGridSizer(3, 4, 1, 1);
    size->Add(m_sizeFactorRadio, 0, kCentreAll, kBorder);
    size->Add(m_sizeFactorText, 0, kCentreAll, kBorder);
    size->Add(m_sizeFactorRangeLabel, 0, kCentreAll, kBorder);
    // Fills the fourth cell of the first row, so that the Width x Height radio button begins the
    // second. That row takes four items, and the aspect check box starts the third.
    size->Add(20, 0, 0, 0, 0);
    size->Add(m_widthHeightRadio, 0, kCentreAll, kBorder);
    size->Add(m_widthText, 0, kCentreAll, kBorder);
    size->Add(m_byLabel, 0, wxALIGN_CENTER, 0);
    size->Add(m_heightText, 0, kCentreAll, kBorder);
    size->Add(m_keepAspectCheck, 0, kCentreAll, kBorder);
    wxBoxSizer* sizePage = new wxBoxSizer(wxVERTICAL);
    sizePage->Add(size, 0, 0, 0);
    // Adds the other sizes to the same vertical sizer, below the grid, so the two parts scroll
    // together.
    LayoutSizeModes(sizePage);
    m_sizePage->SetSizer(sizePage);

    wxBoxSizer* watermark = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* source = new wxFlexGridSizer(2, 3, 1, 1);
    source->Add(m_textRadio, 0, kCentreAll, kBorder);
    source->Add(m_watermarkText, 0, wxALIGN_CENTER_VERTICAL, kBorder);
    source->Add(m_fontButton, 0, kCentreAll, kBorder);
    source->Add(m_imageRadio, 0, kCentreAll, kBorder);
    source->Add(m_watermarkImageText, 0, wxALIGN_CENTER_VERTICAL, kBorder);
    source->Add(m_browseImageButton, 0, wxALL, kBorder);
    watermark->Add(source, 0, wxEXPAND, 0);
    wxFlexGridSizer* placement = new wxFlexGridSizer(1, 7, 1, 1);
    placement->Add(m_alignLabel, 0, kCentreAll, kBorder);
    placement->Add(m_alignCombo, 0, kCentreAll, kBorder);
    placement->Add(m_xLabel, 0, kCentreAll, kBorder);
    placement->Add(m_xText, 0, wxALIGN_CENTER_VERTICAL, kBorder);
    placement->Add(m_yLabel, 0, kCentreAll, kBorder);
    placement->Add(m_yText, 0, wxALIGN_CENTER_VERTICAL, kBorder);
    placement->Add(m_previewButton, 0, kCentreAll, kBorder);
    watermark->Add(placement, 0, wxEXPAND, 0);
    // The page keeps the height of its first rows, which the notebook's height has always
    // been made of; it scrolls to the rest. A scrolled page is as tall as its least size and
    // a horizontal scroll bar.
    const int firstRows = watermark->GetMinSize().y;
    // Must come after firstRows is measured: it adds rows to the same sizer, and measuring later
    // would make the whole notebook taller.
    LayoutMarkControls(watermark);
    m_watermarkPage->SetSizer(watermark);
    // The scroll bar's height is taken off because the page adds it again. With first rows of 120
    // pixels and a bar of 15, the least height set is 105 and the page comes out at 120. The width
    // of -1 leaves the width to the contents.
    m_watermarkPage->SetMinSize(
        wxSize(-1, firstRows - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, m_watermarkPage)));

    AddPage(m_generalPage, "General", false);
    AddPage(m_sizePage, " Size", false);
    AddPage(m_watermarkPage, "Watermark", false);
}

// Works out the width from the control's size for each word, not the bare text's, so frame and
// drop button are included. If the longest word needs 130 pixels the result is 130; if it needs
// 80, it stays 100.
void SettingsPanel::FitAlignmentBox()
{
    // At least 100 pixels, and wide enough to show its longest word whole.
    int width = 100;
    for (const char* word : kAlignWords)
        width = std::max(width, m_alignCombo->GetSizeFromText(word).x);
    m_alignCombo->SetMinSize(wxSize(width, -1));
}

void SettingsPanel::FitShownControls()
{
    // GTK measures a box's frame and button only once they are on the screen, a few pixels
    // wider than before.
    FitAlignmentBox();
    // A new least size has no effect until the sizer runs again, so the page is laid out anew.
    m_watermarkPage->Layout();
}

// The search ignores letter case, so "png" finds an item "PNG". A word the box lacks leaves it
// empty, and ReadParams then looks up an empty format word.
void SettingsPanel::SelectFormat(const wxString& word)
{
    // A read-only box selects the item of the word, whatever its letter case, or none; GTK
    // leaves the text of the item selected before in the box unless it is cleared as well.
    const int item = m_formatCombo->FindString(word, false);
    // wxNOT_FOUND is -1, the value that also means "no selection", so a failed search can be
    // passed on unchanged.
    m_formatCombo->SetSelection(item);
    if (item == wxNOT_FOUND)
        m_formatCombo->ChangeValue(wxEmptyString);
}

void SettingsPanel::ShowOutputFolder(const wxString& path)
{
    // A long path shows its end, the folder's own name; the tooltip holds all of it.
    m_outputText->SetValue(path);
    // Must follow SetValue, which puts the insertion point back at the start of the text.
    m_outputText->SetInsertionPointEnd();
    m_outputText->SetToolTip(path);
}

void SettingsPanel::SetWatermarkImagePath(const wxString& path)
{
    // Only the text changes: the radio buttons stay as they are, and the field can be filled while
    // it is disabled.
    m_watermarkImageText->SetValue(path);
}

// No control holds these two values; the members are their only store, from which GetTexts and
// ReadParams take them.
void SettingsPanel::SetWatermarkFont(const wxFont& font, const wxColour& colour)
{
    m_watermarkFont = font;
    m_watermarkColour = colour;
}

// Reads the controls as they stand at the call and stops at the first refusal. Callers must check
// the status before using `params`, as the parts are filled one after another: size, watermark,
// offsets, folder, format, alignment, further choices, output settings.
imaging::Status SettingsPanel::ReadParams(ConvertParams& params) const
{
    // Runs whichever size radio button is chosen; the branch below adds the factor or the pixel
    // size only when the third button is off.
    if (imaging::Status s = ReadSizeChoices(GetSizeChoices(), params); !s)
        return s;
    // Only the chosen button's fields are parsed. Unusable text left in the factor field, for
    // instance, doesn't refuse a run that uses Width x Height.
    if (m_otherSizeRadio->GetValue()) {
        // The first two radio buttons' fields are left out, as their defaults.
    } else if (imaging::Status s =
                   m_sizeFactorRadio->GetValue()
                       ? SetSizeFactor(params, m_sizeFactorText->GetValue().utf8_string())
                       : SetPixelSize(params, m_widthText->GetValue().utf8_string(),
                                      m_heightText->GetValue().utf8_string(),
                                      m_keepAspectCheck->GetValue());
               !s)
        return s;

    // m_watermark holds either the text or the picture's path, and m_textWatermark tells which.
    // For a picture, font and colour are left as `params` came in.
    if (m_textRadio->GetValue()) {
        params.m_textWatermark = true;
        params.m_watermark = TrimWatermark(m_watermarkText->GetValue().utf8_string());
        params.m_font = m_watermarkFont.GetNativeFontInfoDesc().utf8_string();
        // Only red, green and blue are passed on; the colour's alpha is dropped.
        params.m_colour = {m_watermarkColour.Red(), m_watermarkColour.Green(),
                           m_watermarkColour.Blue()};
    } else {
        params.m_textWatermark = false;
        // The path goes through ToNativePath rather than utf8_string, since it must name a file,
        // while a text watermark is UTF-8 to be drawn.
        params.m_watermark = TrimWatermark(ToNativePath(m_watermarkImageText->GetValue()));
    }
    // Unlike the sizes, the offsets give no status here, so this step itself can't end the
    // reading.
    params.m_offsetX = ReadWholeNumber(m_xText->GetValue().utf8_string());
    params.m_offsetY = ReadWholeNumber(m_yText->GetValue().utf8_string());
    params.m_outputFolder = ToNativePath(m_outputText->GetValue());
    // The box offers only output words; without a selection there is no format, and every
    // entry of the run fails.
    params.m_format = imaging::FindOutputFormat(m_formatCombo->GetValue().utf8_string());
    // GetSelection gives -1 when nothing is selected. The range check turns that, or an index past
    // ALIGN_CENTER, into ALIGN_TOP_LEFT, so the cast yields only a value of the enum.
    const int selected = m_alignCombo->GetSelection();
    params.m_align = selected >= ALIGN_TOP_LEFT && selected <= ALIGN_CENTER
                         ? static_cast<WatermarkAlign>(selected)
                         : ALIGN_TOP_LEFT;
    // Receives the offsets as typed, besides the whole numbers already stored in `params`.
    if (imaging::Status s =
            ReadMarkChoices(GetMarkChoices(), m_xText->GetValue(), m_yText->GetValue(), params);
        !s)
        return s;
    return ReadOutputParams(params);
}

// Copies the fields of unchosen radio buttons as well, so a width typed before switching to Size
// factor survives a round trip through SetTexts.
SettingsTexts SettingsPanel::GetTexts() const
{
    SettingsTexts texts;
    texts.format = m_formatCombo->GetValue();
    texts.outputFolder = m_outputText->GetValue();
    // False for Width x Height and also for the third radio button; the size choices read below
    // tell those two apart.
    texts.useFactor = m_sizeFactorRadio->GetValue();
    texts.factor = m_sizeFactorText->GetValue();
    texts.width = m_widthText->GetValue();
    texts.height = m_heightText->GetValue();
    texts.keepAspect = m_keepAspectCheck->GetValue();
    texts.textWatermark = m_textRadio->GetValue();
    texts.text = m_watermarkText->GetValue();
    texts.imagePath = m_watermarkImageText->GetValue();
    texts.align = m_alignCombo->GetSelection();
    texts.x = m_xText->GetValue();
    texts.y = m_yText->GetValue();
    texts.font = m_watermarkFont;
    texts.colour = m_watermarkColour;
    texts.output = GetOutputChoices();
    texts.size = GetSizeChoices();
    texts.mark = GetMarkChoices();
    return texts;
}

// The counterpart of GetTexts. Setting a radio button from code sends no event, so OnRadioSelected
// doesn't run and the enabling has to be done at the end.
void SettingsPanel::SetTexts(const SettingsTexts& texts)
{
    SelectFormat(texts.format);
    ShowOutputFolder(texts.outputFolder);
    (texts.useFactor ? m_sizeFactorRadio : m_widthHeightRadio)->SetValue(true);
    m_sizeFactorText->SetValue(texts.factor);
    m_widthText->SetValue(texts.width);
    m_heightText->SetValue(texts.height);
    m_keepAspectCheck->SetValue(texts.keepAspect);
    (texts.textWatermark ? m_textRadio : m_imageRadio)->SetValue(true);
    m_watermarkText->SetValue(texts.text);
    m_watermarkImageText->SetValue(texts.imagePath);
    // An index of -1, as GetTexts gives for an empty box, clears the selection again.
    m_alignCombo->SetSelection(texts.align);
    m_xText->SetValue(texts.x);
    m_yText->SetValue(texts.y);
    SetWatermarkFont(texts.font, texts.colour);
    // Comes after SelectFormat, because the encoder settings that apply depend on the format in
    // the box.
    ShowOutputChoices(texts.output);
    // Comes after the choice between the first two radio buttons, so that the third can take the
    // selection over from them.
    ShowSizeChoices(texts.size);
    ShowMarkChoices(texts.mark);
    ApplyRadioRules();
}

// Works only from the present state of the radio buttons, not from what changed, so it can be
// called at any time and repeated without harm.
void SettingsPanel::ApplyRadioRules()
{
    // Two separate flags, as the group has three buttons: with the third chosen both are false,
    // and the factor, width, height and aspect controls are all disabled. Testing "not factor"
    // would wrongly enable the pixel fields.
    const bool factor = m_sizeFactorRadio->GetValue();
    const bool pixels = m_widthHeightRadio->GetValue();
    m_sizeFactorText->Enable(factor);
    m_widthText->Enable(pixels);
    m_heightText->Enable(pixels);
    m_keepAspectCheck->Enable(pixels);
    ApplySizeModeRules();

    // This group has just two buttons, so the image's controls can take the plain opposite.
    const bool text = m_textRadio->GetValue();
    m_watermarkText->Enable(text);
    m_fontButton->Enable(text);
    m_watermarkImageText->Enable(!text);
    m_browseImageButton->Enable(!text);
    ApplyMarkRules();
}

void SettingsPanel::OnRadioSelected(wxCommandEvent& event)
{
    ApplyRadioRules();
    // Without Skip the event would end here, and the window above would not hear of the change.
    event.Skip();
}

// The switch has no default, so a compiler that checks switches over enums can warn when a new
// SettingsField has no case.
wxWindow* SettingsPanel::GetFieldWindow(SettingsField field) const
{
    switch (field) {
    case SettingsField::Format:
        return m_formatCombo;
    case SettingsField::OutputFolder:
        return m_outputText;
    case SettingsField::BrowseOutput:
        return m_browseOutputButton;
    case SettingsField::SizeFactor:
        return m_sizeFactorText;
    case SettingsField::Width:
        return m_widthText;
    case SettingsField::Height:
        return m_heightText;
    case SettingsField::KeepAspect:
        return m_keepAspectCheck;
    case SettingsField::WatermarkText:
        return m_watermarkText;
    case SettingsField::Font:
        return m_fontButton;
    case SettingsField::WatermarkImage:
        return m_watermarkImageText;
    case SettingsField::BrowseImage:
        return m_browseImageButton;
    case SettingsField::Align:
        return m_alignCombo;
    case SettingsField::OffsetX:
        return m_xText;
    case SettingsField::OffsetY:
        return m_yText;
    case SettingsField::Preview:
        return m_previewButton;
    case SettingsField::Quality:
        return m_qualityCheck;
    case SettingsField::QualityValue:
        return m_qualitySpin;
    case SettingsField::Lossless:
        return m_losslessCheck;
    case SettingsField::Effort:
        return m_effortChoice;
    case SettingsField::Progressive:
        return m_progressiveChoice;
    case SettingsField::Subsampling:
        return m_subsamplingChoice;
    case SettingsField::Compression:
        return m_compressionChoice;
    case SettingsField::MaxSize:
        return m_maxSizeText;
    case SettingsField::SizeMode:
        return m_sizeModeChoice;
    case SettingsField::SizeFirst:
        return m_sizeFirstText;
    case SettingsField::SizeSecond:
        return m_sizeSecondText;
    case SettingsField::Crop:
        return m_cropChoice;
    case SettingsField::Background:
        return m_backgroundPicker;
    case SettingsField::Transparent:
        return m_transparentCheck;
    case SettingsField::ShrinkOnly:
        return m_shrinkOnlyCheck;
    case SettingsField::MarkEdge:
        return m_edgeChoice;
    case SettingsField::MarkEdgeColour:
        return m_edgePicker;
    case SettingsField::PresetDelete:
        return m_presetDeleteButton;
    }
    // Reached only for a value no case names; IsFieldEnabled answers false for it.
    return nullptr;
}

bool SettingsPanel::IsFieldEnabled(SettingsField field) const
{
    const wxWindow* window = GetFieldWindow(field);
    // IsEnabled also looks at the parents: a control on a disabled page or window counts as
    // disabled, whatever the radio rules set.
    return window && window->IsEnabled();
}
