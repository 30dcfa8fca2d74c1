// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings notebook: the General, Size and Watermark pages, the rules by which
// their radio buttons enable the fields, the Output page (settings_output_page.cpp), and the
// conversion settings read from what they show.
#pragma once

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/notebook.h>
#include <wx/string.h>

#include "imaging/status.h"
#include "ui/mark_choices.h"
#include "ui/output_choices.h"
#include "ui/size_choices.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxComboBox;
class wxPanel;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
struct ConvertParams;

// What the pages show, as a person typed or chose it; nothing is checked or parsed here.
struct SettingsTexts {
    wxString format;        // the format box's word; empty: none selected
    wxString outputFolder;  // the output folder field
    bool useFactor = true;  // Size factor chosen; false: Width x Height
    wxString factor;
    wxString width;
    wxString height;
    bool keepAspect = false;
    bool textWatermark = true;  // the text watermark chosen; false: the image
    wxString text;              // the watermark text
    wxString imagePath;         // the watermark picture's path
    int align = 0;              // the alignment box's selection (WatermarkAlign order); -1: none
    wxString x;                 // the offsets
    wxString y;
    wxFont font;  // of a text watermark
    wxColour colour;
    OutputChoices output;  // the Output page
    SizeChoices size;      // the Size page's other sizes; `other` wins over useFactor
    MarkChoices mark;      // the Watermark page's further choices
};

// The preset box's first item: no preset chosen.
extern const char* const kNoPreset;  // "(none)"

// The pages' controls, for asking whether one is enabled.
enum class SettingsField {
    Format,
    OutputFolder,
    BrowseOutput,
    SizeFactor,
    Width,
    Height,
    KeepAspect,
    WatermarkText,
    Font,
    WatermarkImage,
    BrowseImage,
    Align,
    OffsetX,
    OffsetY,
    Preview,
    // The Output page's encoder settings.
    Quality,       // the check box that gives a quality of one's own
    QualityValue,  // its number
    Lossless,
    Effort,
    Progressive,
    Subsampling,
    Compression,
    MaxSize,
    // The Size page's other sizes.
    SizeMode,
    SizeFirst,   // N, W or M
    SizeSecond,  // H
    Crop,
    Background,
    Transparent,
    ShrinkOnly,
    // The Watermark page's further choices.
    MarkEdge,
    MarkEdgeColour,
    // The Output page's preset row.
    PresetDelete,
};

// The pages' buttons (Browse, Font, Preview) send their command events on to the window, which
// answers them; the radio buttons are answered here, then passed on as well.
class SettingsPanel : public wxNotebook {
public:
    // Builds the pages on `parent` with their start values: factor 1, a text watermark in
    // the text field's font, black, top left, offsets 0; the output folder as given (its end
    // in view), the format box on `format` whatever its letter case, or on nothing when
    // the box lacks the word; the Output page showing `output`.
    SettingsPanel(wxWindow* parent, const wxString& outputFolder, const wxString& format,
                  const OutputChoices& output = OutputChoices(),
                  const SizeChoices& size = SizeChoices());

    // Reads the pages into `params`: the size checked, texts trimmed, paths as file system
    // bytes, the font as a Pango description, the name template read. Invalid, with the
    // message to show, for a size out of its range or a template that makes no names;
    // `params` is then only partly filled.
    imaging::Status ReadParams(ConvertParams& params) const;

    // What the pages show now.
    SettingsTexts GetTexts() const;
    // Shows `texts` on the pages and enables the fields as if the radio buttons had been
    // clicked; the output folder as ShowOutputFolder shows it, the format as the constructor
    // selects it.
    void SetTexts(const SettingsTexts& texts);

    // Shows `path` in the output folder field with its end, the folder's own name, in view,
    // and all of it as the field's tooltip.
    void ShowOutputFolder(const wxString& path);
    // Puts `path` in the watermark picture's field.
    void SetWatermarkImagePath(const wxString& path);
    // The text watermark's font and colour, always chosen together.
    void SetWatermarkFont(const wxFont& font, const wxColour& colour);

    // Shows the Watermark page's further choices.
    void SetMarkChoices(const MarkChoices& choices) { ShowMarkChoices(choices); }

    // Widens the alignment box to what GTK measures once it is on the screen; the window calls
    // it when it is first shown.
    void FitShownControls();

    // Whether the control is enabled (the radio buttons' rules at work).
    bool IsFieldEnabled(SettingsField field) const;

    // The list entry whose output name the Output page shows under the template: its file name
    // and its place in the list, from 1. An empty name: the list is empty, and an example
    // stands in for it.
    void SetNameSample(const wxString& fileName, size_t number);
    // The line under the template, whole: "a.png becomes a_001.jpg", or why the template is
    // refused.
    wxString GetNameLine() const;

    // The Output page's preset row, below the encoder's settings: the preset box (its first
    // item, kNoPreset, chooses none), Save, Delete, Import and Export, and a note under them.
    // The box sends its wxEVT_CHOICE and the buttons their wxEVT_BUTTON on to the window.
    // Fills the box with "no preset" and `names`, selecting `selected` (none: the first item).
    void ShowPresetNames(const std::vector<wxString>& names, const wxString& selected);
    // The preset selected in the box; empty for the first item.
    wxString GetChosenPreset() const;
    // Selects `name` in the box (empty or missing: the first item).
    void SelectPreset(const wxString& name);
    // Whether Delete applies: the selected preset is one of the user's.
    void EnablePresetDelete(bool enable);
    // The note under the row: how many outputs the chosen preset holds, what reading it left
    // out. Empty: no note.
    void ShowPresetNote(const wxString& note);
    wxString GetPresetNote() const;

private:
    void CreateControls();
    void SetInitialValues(const wxString& outputFolder, const wxString& format);
    void LayoutPages();
    void FitAlignmentBox();
    void SelectFormat(const wxString& word);
    // Enables each page's fields as its radio buttons say.
    void ApplyRadioRules();
    wxWindow* GetFieldWindow(SettingsField field) const;

    // The Size page's other sizes (settings_size_modes.cpp).
    void CreateSizeModeControls();
    void LayoutSizeModes(wxSizer* page);
    void ShowSizeChoices(const SizeChoices& choices);
    SizeChoices GetSizeChoices() const;
    // Enables the other sizes' fields as the third radio button and the mode say.
    void ApplySizeModeRules();

    // The Watermark page's further choices (settings_marks.cpp).
    void CreateMarkControls();
    void NameMarkControls();
    void LayoutMarkControls(wxSizer* page);
    void ShowMarkChoices(const MarkChoices& choices);
    MarkChoices GetMarkChoices() const;
    // Enables the edge's choice and colour for a text watermark.
    void ApplyMarkRules();

    // The Output page (settings_output_page.cpp).
    void CreateOutputPage();
    void LayoutOutputPage();
    void ShowOutputChoices(const OutputChoices& choices);
    OutputChoices GetOutputChoices() const;
    imaging::Status ReadOutputParams(ConvertParams& params) const;
    // Enables the encoder settings that apply to the format in the box; an unchecked quality
    // shows the format's own.
    void ApplyEncoderRules();
    // Makes the line under the template say what it makes of the sample, or why it is refused.
    void UpdateNameLine();

    void OnRadioSelected(wxCommandEvent& event);

    // Gives each field its label's text as its accessible name, related to the label.
    void NameControls();
    void NameSizeModeControls();
    void NameOutputControls();
    // The preset row (settings_output_page.cpp).
    void CreatePresetControls();
    void LayoutPresetControls(wxSizer* page);

    wxPanel* m_generalPage = nullptr;
    wxStaticText* m_formatLabel = nullptr;
    wxComboBox* m_formatCombo = nullptr;
    wxStaticText* m_outputLabel = nullptr;
    wxTextCtrl* m_outputText = nullptr;
    wxButton* m_browseOutputButton = nullptr;

    wxPanel* m_sizePage = nullptr;
    wxRadioButton* m_sizeFactorRadio = nullptr;
    wxTextCtrl* m_sizeFactorText = nullptr;
    wxStaticText* m_sizeFactorRangeLabel = nullptr;
    wxRadioButton* m_widthHeightRadio = nullptr;
    wxTextCtrl* m_widthText = nullptr;
    wxStaticText* m_byLabel = nullptr;
    wxTextCtrl* m_heightText = nullptr;
    wxCheckBox* m_keepAspectCheck = nullptr;
    wxRadioButton* m_otherSizeRadio = nullptr;
    wxChoice* m_sizeModeChoice = nullptr;
    wxTextCtrl* m_sizeFirstText = nullptr;
    wxStaticText* m_sizeByLabel = nullptr;
    wxTextCtrl* m_sizeSecondText = nullptr;
    wxStaticText* m_sizeUnitLabel = nullptr;
    wxStaticText* m_cropLabel = nullptr;
    wxChoice* m_cropChoice = nullptr;
    wxStaticText* m_backgroundLabel = nullptr;
    wxColourPickerCtrl* m_backgroundPicker = nullptr;
    wxCheckBox* m_transparentCheck = nullptr;
    wxCheckBox* m_shrinkOnlyCheck = nullptr;

    wxPanel* m_watermarkPage = nullptr;
    wxRadioButton* m_textRadio = nullptr;
    wxTextCtrl* m_watermarkText = nullptr;
    wxButton* m_fontButton = nullptr;
    wxRadioButton* m_imageRadio = nullptr;
    wxTextCtrl* m_watermarkImageText = nullptr;
    wxButton* m_browseImageButton = nullptr;
    wxStaticText* m_alignLabel = nullptr;
    wxComboBox* m_alignCombo = nullptr;
    wxStaticText* m_xLabel = nullptr;
    wxTextCtrl* m_xText = nullptr;
    wxStaticText* m_yLabel = nullptr;
    wxTextCtrl* m_yText = nullptr;
    wxButton* m_previewButton = nullptr;
    wxStaticText* m_opacityLabel = nullptr;
    wxTextCtrl* m_opacityText = nullptr;
    wxStaticText* m_markWidthLabel = nullptr;
    wxTextCtrl* m_markWidthText = nullptr;
    wxCheckBox* m_marginPercentCheck = nullptr;
    wxStaticText* m_edgePlaceLabel = nullptr;
    wxChoice* m_edgePlaceChoice = nullptr;
    wxStaticText* m_edgeLabel = nullptr;
    wxChoice* m_edgeChoice = nullptr;
    wxColourPickerCtrl* m_edgePicker = nullptr;
    wxStaticText* m_tileLabel = nullptr;
    wxChoice* m_tileChoice = nullptr;

    wxPanel* m_outputPage = nullptr;
    wxStaticText* m_metadataLabel = nullptr;
    wxChoice* m_metadataChoice = nullptr;
    wxCheckBox* m_srgbCheck = nullptr;
    wxStaticText* m_namesLabel = nullptr;
    wxTextCtrl* m_namesText = nullptr;
    wxStaticText* m_nameLine = nullptr;
    wxStaticText* m_existingLabel = nullptr;
    wxChoice* m_existingChoice = nullptr;
    wxCheckBox* m_keepDatesCheck = nullptr;
    wxCheckBox* m_firstFrameCheck = nullptr;
    wxCheckBox* m_qualityCheck = nullptr;
    wxSpinCtrl* m_qualitySpin = nullptr;
    wxCheckBox* m_losslessCheck = nullptr;
    wxStaticText* m_effortLabel = nullptr;
    wxChoice* m_effortChoice = nullptr;  // "Default", then 1 to 9
    wxStaticText* m_jpegLabel = nullptr;
    wxChoice* m_progressiveChoice = nullptr;
    wxChoice* m_subsamplingChoice = nullptr;
    wxStaticText* m_tiffLabel = nullptr;
    wxChoice* m_compressionChoice = nullptr;
    wxStaticText* m_maxSizeLabel = nullptr;
    wxTextCtrl* m_maxSizeText = nullptr;
    wxStaticText* m_kbLabel = nullptr;
    wxStaticText* m_presetLabel = nullptr;
    wxChoice* m_presetChoice = nullptr;
    wxButton* m_presetSaveButton = nullptr;
    wxButton* m_presetDeleteButton = nullptr;
    wxButton* m_presetImportButton = nullptr;
    wxButton* m_presetExportButton = nullptr;
    wxStaticText* m_presetNote = nullptr;
    wxString m_presetNoteText;  // the note unwrapped
    wxString m_sampleName;      // the entry the name line shows; empty: an example
    size_t m_sampleNumber = 1;

    wxFont m_watermarkFont;
    wxColour m_watermarkColour;
};
