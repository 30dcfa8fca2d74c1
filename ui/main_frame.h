// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the thumbnail list, the settings pages (SettingsPanel, settings_panel.cpp), the
// tool bar and the start button. Its code, by concern: main_frame.cpp (construction and layout),
// main_frame_list.cpp (the list commands and the loaders' reports), main_frame_run.cpp (the
// conversion run and the preview), main_frame_choosers.cpp (output folder and font),
// main_frame_help.cpp (about box and help), main_frame_presets.cpp (the Output page's presets).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/longlong.h>
#include <wx/menu.h>

#include "core/convert/convert_params.h"
#include "core/convert/preset_library.h"
#include "core/observer.h"
#include "ui/complete_dialog.h"
#include "ui/output_choices.h"
#include "ui/overwrite_dialog.h"
#include "ui/page_fields.h"
#include "ui/settings_panel.h"
#include "ui/thumb_grid.h"

class wxBitmapButton;
class wxImageList;
class wxPanel;
class wxProgressDialog;
class wxStaticBox;
class wxToolBar;

class wxDropFilesEvent;
class wxEventLoopBase;
class CItemList;
struct ConvertParams;
struct PreparedRun;
class SettingsPanel;
class ThumbLoaders;

// The output folder chooser behind MainFrame::m_chooseFolder: opens at `path` (or the nearest
// folder above it that exists) and replaces it with the chosen folder on OK.
bool ShowOutputFolderDialog(wxString& path);

// The preset file chooser behind MainFrame::m_choosePresetFile.
bool ShowPresetFileDialog(bool write, wxString& path);

// What the window takes from the program's settings when it opens and hands back when it goes.
struct FrameSettings {
    wxString programFolder;  // the executable's folder: tool pictures and help (FindProgramFile)
    wxString outputFolder;   // the output folder field
    wxString format;         // the format box's word; no selection when the box lacks it
    OutputChoices output;    // the Output page
    SizeChoices size;        // the Size page's other sizes
    wxSize windowSize;       // the inside of the window as last left; invalid: as it opens
    bool maximised = false;  // the window was last left maximised
    MarkChoices mark;        // the Watermark page's further choices
    PageFields fields;       // the Size and Watermark pages' first fields
    // The preset chosen when the window was left: chosen again (the pages as remembered), its
    // other outputs with it. Empty, or one that no longer reads: none.
    wxString preset;
};

class MainFrame : public wxFrame, public IObserver {
public:
    // Builds the whole window, showing the output folder, format and output choices of
    // `settings`.
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style, const FrameSettings& settings = FrameSettings());
    // Hands the output folder, format and output choices to m_saveSettings.
    ~MainFrame() override;

    // Shows the window; the first time, without the toolkit's deferred first show.
    bool Show(bool show = true) override;

    // Keeps the model and registers the window as its observer.
    void SetModel(CItemList* model);
    // Adds files as if they were dropped on the window (files handed over by the desktop).
    void OpenFiles(const wxArrayString& paths) { LoadBatch(paths, false); }
    // Reads the settings pages into `params`; false after an error box for a bad size.
    bool GetConvertParams(ConvertParams& params);

    // The settings pages.
    SettingsPanel& GetSettings() { return *m_settings; }
    // The thumbnail list; its rows show the model's entries in order.
    ThumbGrid& GetGrid() { return *m_listCtrl; }
    // True while a conversion run shows its progress dialog.
    bool IsConverting() const { return m_progressDialog != nullptr; }

    // The model's notifications.
    DuplicateAnswer OnDuplicateFile(const wxString& name) override;
    void OnListChanged(const std::vector<CItem*>& items) override;
    void OnConvertProgress(int index, const imaging::Status& result) override;
    // Asks whether the run may replace the existing file `path`, skip its entry or number the
    // new file (the run's question when the settings say Ask).
    OverwriteAnswer AskAboutExistingFile(const wxString& path);

    // Shows the system's file chooser with the wildcard; true and the chosen paths on OK.
    // Tests replace it: GTK's chooser cannot be answered from inside the process.
    std::function<bool(const wxString& wildcard, wxArrayString& paths)> m_chooseFiles;
    // Shows the system's folder chooser at `path`, the current output folder; true and the
    // chosen folder in `path` on OK. Replaceable for tests.
    std::function<bool(wxString& path)> m_chooseFolder;
    // Holds a failure's text in the progress dialog long enough to be read. Tests replace it
    // to look at the dialog at that moment.
    std::function<void()> m_holdFailure;
    // Starts loading the thumbnails of a batch of AddFiles on this window's loaders. Tests
    // replace it to deliver the reports themselves, in the order they choose.
    std::function<void(const std::vector<CItem*>& batch)> m_startLoader;
    // Shows the menu of the list's entries at the pointer and runs what was chosen. Tests
    // replace it to read the menu and choose from it.
    std::function<void(wxMenu& menu)> m_popupMenu;
    // Opens a folder in the desktop's file manager. Replaceable for tests.
    std::function<void(const wxString& folder)> m_openFolder;
    // Takes the window's final settings when it goes (the program saves them).
    std::function<void(const FrameSettings& settings)> m_saveSettings;
    // Shows the file chooser of a preset file at `path`: one to read (Import) or one to write
    // (Export, which asks before replacing a file); true and the chosen path on OK.
    // Replaceable for tests.
    std::function<bool(bool write, wxString& path)> m_choosePresetFile;
    // Where presets are looked for, the user's folder first (GetPresetFolders of the program
    // folder; empty when there is none); presets are saved, imported and deleted in the first
    // only. Tests may point it elsewhere before calling RefreshPresets.
    std::vector<std::string> m_presetFolders;
    // Lists the presets in the Output page's box again, selecting `selected`.
    void RefreshPresets(const wxString& selected);
    // The settings of each output a run writes: the pages' first, then the chosen preset's
    // other outputs, which follow what the pages change of the settings they share with the
    // first (folder, metadata, watermark, existing files). False after an error box.
    bool GetRunOutputs(std::vector<ConvertParams>& outputs);
    // Threads of a conversion run; 0: one per core.
    unsigned m_convertWorkers = 0;

private:
    void CreateToolBarAndLinks();
    void LoadBatch(const wxArrayString& paths, bool fromAddTool);
    void EnableListCommands(bool enable, bool includingAdd);
    void AppendRow(CItem* item);
    void SetInitialValues();
    void LayoutControls();
    // Converts the list behind `progress` until the last entry is reported or the run is
    // cancelled.
    void RunWithProgress(wxProgressDialog& progress, const std::vector<PreparedRun>& runs);
    void FitProgressMessages(wxProgressDialog& dialog);
    wxString GetFailureMessage(const wxString& name) const;
    // The box that ends a run, with the failures and the run's report.
    void ShowRunEnd(const wxString& caption, const wxString& message);
    // Shows under the name template what it makes of the selected entry, or of the first.
    void UpdateNameSample();

    // The remembered size, within the screen's work area, and the least size the settings
    // and one row of thumbnails need.
    void PlaceWindow(const FrameSettings& settings);
    // Within the work area of its screen, its title bar on it (nothing when maximised).
    void KeepWithinScreen();
    // The client size to open at next time; invalid when it is the one the window opens at.
    wxSize GetRememberedSize() const;
    void OnFirstShow(wxShowEvent& event);
    void OnFirstPlacement(wxMoveEvent& event);

    void OnAddFiles(wxCommandEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnRemoveSelected(wxCommandEvent& event);
    void OnClearList(wxCommandEvent& event);
    void OnLoadThumb(wxCommandEvent& event);
    void OnBrowseWatermarkImage(wxCommandEvent& event);
    void OnBrowseOutputFolder(wxCommandEvent& event);
    void OnChooseFont(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnStartConvert(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    // The preview of the list's row `row`.
    void PreviewEntry(long row);
    // The list's keys, double-click and menu of an entry.
    void OnEntryActivated(wxListEvent& event);
    void OnListKey(wxListEvent& event);
    void OnEntryMenu(wxListEvent& event);
    void OnEntryCommand(wxCommandEvent& event);
    // The list's title line: the program's name, then how many entries and how many still load.
    void UpdateTitle(bool now);
    void OnConvertDue(wxThreadEvent& event);
    // The preset row (main_frame_presets.cpp).
    void OnChoosePreset(wxCommandEvent& event);
    void OnSavePreset(wxCommandEvent& event);
    void OnDeletePreset(wxCommandEvent& event);
    void OnImportPreset(wxCommandEvent& event);
    void OnExportPreset(wxCommandEvent& event);
    // Shows the first output of `preset` on the pages and keeps the others for the run.
    void ApplyPreset(const Preset& preset, const std::vector<std::string>& notes);
    // Chooses the remembered preset `name` again without changing the pages.
    void RestorePreset(const wxString& name);
    // The note of a preset of `count` outputs, with what reading it left out.
    void ShowPresetNote(size_t count, const std::vector<std::string>& notes);
    // Forgets the other outputs of the preset chosen before; the pages keep what they show.
    void DropPresetOutputs();
    // The pages as a preset (the first output) with the chosen preset's other outputs; false
    // after an error box.
    bool GetPresetOfPages(Preset& preset);
    std::string GetUserPresetFolderOrSay();

    wxPanel* m_mainPanel = nullptr;
    wxStaticBox* m_listBox = nullptr;
    ThumbGrid* m_listCtrl = nullptr;
    wxImageList* m_thumbImages = nullptr;  // owned by m_listCtrl
    wxStaticBox* m_convertBox = nullptr;
    SettingsPanel* m_settings = nullptr;
    wxBitmapButton* m_startButton = nullptr;
    wxToolBar* m_toolBar = nullptr;
    CItemList* m_model = nullptr;
    wxProgressDialog* m_progressDialog = nullptr;  // while a run is under way

    std::unique_ptr<ThumbLoaders> m_loaders;  // stopped and waited for when the window goes
    int m_loadingBatches = 0;                 // loaders that have not reported their end
    std::vector<RunFailure> m_failures;       // entries of the run under way that failed
    int m_reported = 0;                       // entries of the run under way reported so far
    int m_failureTextWidth = 0;               // room for a failure line in the progress dialog
    wxString m_programFolder;                 // where the tool pictures and the help file are
    wxEventLoopBase* m_runLoop = nullptr;     // runs while a conversion works
    int m_loadingEntries = 0;  // entries added whose thumbnails have not been reported
    wxLongLong m_titleShown;   // when the title was last brought up to date
    wxSize m_normalSize;       // the client size when neither maximised nor minimised
    wxSize m_openedSize;       // the client size when first shown
    wxSize m_givenSize;        // the remembered size the window was opened with, or invalid
    bool m_placed = false;     // kept within the screen once shown
    wxSize m_leastSize;        // the settings and one row of thumbnails
    wxFont m_startFont;        // the watermark's font before the remembered one
    std::vector<PresetChoice> m_presets;      // what the preset box lists after its first item
    std::vector<ConvertParams> m_presetMore;  // the chosen preset's second, third, ... outputs
    ConvertParams m_presetBase;               // the pages' settings as the chosen preset left them

    wxDECLARE_EVENT_TABLE();
};
