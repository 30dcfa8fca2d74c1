// SPDX-License-Identifier: GPL-3.0-or-later
// The Output page's presets: choosing one, saving the pages as one, deleting, importing and
// exporting. The files and the names are core's (preset_library.h); here the window asks and
// shows.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "core/convert/preset_file.h"
#include "core/native_path.h"
#include "ui/main_frame.h"
#include "ui/preset_pages.h"

namespace {

// Connects the preset files with the settings pages and keeps what the window must remember of the
// chosen preset. A preset holds one or more outputs: the pages show the first, m_presetMore keeps
// the others, and m_presetBase keeps the first output as the reference for later changes on the
// pages. GetRunOutputs puts the three together for a run, a save or an export. RefreshPresets
// fills m_presets, in which the other methods look names up.
const char kPresetWildcard[] = "Preset files (*.preset)|*.preset|All files (*)|*";

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

void ShowError(const wxString& message)
{
    wxMessageBox(message, "Error", wxOK | wxICON_ERROR);
}

// No is the default button, so a stray Enter neither replaces nor deletes a preset.
bool AskYesNo(const wxString& message, const wxString& caption)
{
    return wxMessageBox(message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

}  // namespace

// The path works both ways: it gives the dialog its first folder and file name, and is changed
// only when the person confirms. When writing, the dialog itself asks before an existing file is
// replaced, so OnExportPreset does not ask again.
bool ShowPresetFileDialog(bool write, wxString& path)
{
    const wxFileName start(path);
    wxFileDialog dialog(nullptr, write ? "Export preset" : "Import preset", start.GetPath(),
                        start.GetFullName(), kPresetWildcard,
                        write ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT
                              : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

// Replaces m_presets, so a pointer into the old list must not be used after this call.
void MainFrame::RefreshPresets(const wxString& selected)
{
    m_presets = ListPresetChoices(m_presetFolders);
    std::vector<wxString> names;
    for (const PresetChoice& preset : m_presets)
        names.push_back(Utf8(preset.name));
    m_settings->ShowPresetNames(names, selected);
    // Read back from the pages, so the Delete button follows the name they really show. With no
    // preset chosen, or a shipped one, it is disabled.
    const wxString chosen = m_settings->GetChosenPreset();
    bool own = false;
    for (const PresetChoice& preset : m_presets)
        own = own || (Utf8(preset.name) == chosen && !preset.shipped);
    m_settings->EnablePresetDelete(own);
}

// The first preset folder is the user's own. An empty result means the error box has been shown,
// so callers just return.
std::string MainFrame::GetUserPresetFolderOrSay()
{
    if (m_presetFolders.empty() || m_presetFolders.front().empty()) {
        ShowError("There is no folder for your presets: HOME is not set.");
        return std::string();
    }
    return m_presetFolders.front();
}

// Needs a preset with at least one output, because the first is taken without a check. Of three
// outputs, one goes to the pages and two to m_presetMore.
void MainFrame::ApplyPreset(const Preset& preset, const std::vector<std::string>& notes)
{
    const SettingsTexts current = m_settings->GetTexts();
    m_settings->SetTexts(TextsOfPresetOutput(preset.outputs.front(), current, m_startFont));
    m_presetMore.assign(preset.outputs.begin() + 1, preset.outputs.end());
    ConvertParams base;
    // The base is read back after SetTexts, so it holds the settings as the pages express them. A
    // later comparison then finds only what the person changed, not differences in how the pages
    // write a value.
    if (!m_settings->ReadParams(base)) {
        // A preset the pages cannot take whole still runs as they show it; its other outputs
        // go with it.
        base = preset.outputs.front();
    }
    m_presetBase = base;
    // The other outputs share with the first what the preset did not set for them apart: the
    // pages' folder stands for a preset's "." and so on.
    for (ConvertParams& more : m_presetMore)
        FollowSharedKeys(preset.outputs.front(), m_presetBase, more);
    ShowPresetNote(preset.outputs.size(), notes);
    UpdateNameSample();
}

// With one output and no notes the text is empty, which clears the note of an earlier preset.
void MainFrame::ShowPresetNote(size_t count, const std::vector<std::string>& notes)
{
    wxString note;
    if (count > 1)
        note = wxString::Format("This preset holds %d outputs: the pages show the first, and a "
                                "run writes all %d. A change on the pages goes to the first "
                                "output, and to the others where they share its setting.",
                                int(count), int(count));
    for (const std::string& line : notes)
        note += (note.empty() ? "" : "\n") + Utf8(line);
    m_settings->ShowPresetNote(note);
}

// Unlike ApplyPreset this leaves the pages' settings alone, and takes the base from the file
// instead of from the pages. An unknown name or an unreadable file is passed over without a
// message.
void MainFrame::RestorePreset(const wxString& name)
{
    if (name.empty())
        return;
    for (const PresetChoice& choice : m_presets) {
        Preset preset;
        std::vector<std::string> notes;
        if (Utf8(choice.name) != name || !LoadPresetFile(choice.path, preset, notes))
            continue;
        m_settings->SelectPreset(name);
        m_settings->EnablePresetDelete(!choice.shipped);
        // The pages are as they were left: the other outputs follow what they changed of the
        // settings shared with the preset's first output.
        m_presetBase = preset.outputs.front();
        m_presetMore.assign(preset.outputs.begin() + 1, preset.outputs.end());
        ShowPresetNote(preset.outputs.size(), notes);
    }
}

// m_presetBase may keep its old value: GetRunOutputs uses it only for the outputs in m_presetMore.
void MainFrame::DropPresetOutputs()
{
    m_presetMore.clear();
    m_settings->ShowPresetNote(wxEmptyString);
}

void MainFrame::OnChoosePreset(wxCommandEvent&)
{
    const wxString name = m_settings->GetChosenPreset();
    const PresetChoice* chosen = nullptr;
    for (const PresetChoice& preset : m_presets)
        if (Utf8(preset.name) == name)
            chosen = &preset;
    m_settings->EnablePresetDelete(chosen && !chosen->shipped);
    if (!chosen) {
        DropPresetOutputs();  // "(none)": the pages stay as they are, with one output
        return;
    }
    Preset preset;
    std::vector<std::string> notes;
    if (imaging::Status s = LoadPresetFile(chosen->path, preset, notes); !s) {
        ShowError("The preset cannot be used:\n" + Utf8(s.Message()));
        // This refills m_presets, so the chosen pointer is not valid beyond here.
        RefreshPresets(wxEmptyString);  // the file may be gone; the pages are as they were
        DropPresetOutputs();
        return;
    }
    ApplyPreset(preset, notes);
}

// Reads the first output in the form a preset stores and takes the others from GetRunOutputs.
// Either failure has shown its own error box, and the preset is filled only once both have
// succeeded.
bool MainFrame::GetPresetOfPages(Preset& preset)
{
    ConvertParams first;
    if (imaging::Status s = ReadPresetOutput(*m_settings, first); !s) {
        ShowError(Utf8(s.Message()));
        return false;
    }
    std::vector<ConvertParams> outputs;
    if (!GetRunOutputs(outputs))
        return false;
    outputs.front() = first;  // with the width and height kept under a factor
    preset.outputs = std::move(outputs);
    return true;
}

bool MainFrame::GetRunOutputs(std::vector<ConvertParams>& outputs)
{
    ConvertParams first;
    if (!GetConvertParams(first))
        return false;
    outputs = {first};
    // Each output is adjusted as a copy. m_presetMore stays as it was loaded, so every call starts
    // from the same base and earlier changes do not pile up.
    for (ConvertParams more : m_presetMore) {
        // If the base and this output both had folder A and the pages now say B, this output goes
        // to B too; one that had folder C of its own keeps it.
        FollowSharedKeys(m_presetBase, first, more);
        // One rule for existing files holds for the whole run, whatever the preset's other outputs
        // say.
        more.m_overwrite = first.m_overwrite;
        outputs.push_back(std::move(more));
    }
    return true;
}

void MainFrame::OnSavePreset(wxCommandEvent&)
{
    const std::string folder = GetUserPresetFolderOrSay();
    if (folder.empty())
        return;
    Preset preset;
    if (!GetPresetOfPages(preset))
        return;
    wxTextEntryDialog dialog(this, "Name of the preset:", "Save preset",
                             m_settings->GetChosenPreset());
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString name = dialog.GetValue();
    // Preset names are kept as UTF-8 bytes, so the check, the comparison and the saving all use
    // this form.
    const std::string bytes = name.utf8_string();
    if (imaging::Status s = CheckPresetName(bytes); !s) {
        ShowError("The preset was not saved: " + Utf8(s.Message()) + ".");
        return;
    }
    bool listed = false;
    // Shipped presets count as well, so their names also bring up the question.
    for (const PresetChoice& known : m_presets)
        listed = listed || known.name == bytes;
    if (listed &&
        !AskYesNo(wxString::Format("A preset named '%s' exists. Replace it?", name), "Save preset"))
        return;
    if (imaging::Status s = SaveUserPreset(folder, bytes, preset); !s) {
        ShowError("The preset was not saved:\n" + Utf8(s.Message()));
        return;
    }
    // The pages already show what was saved, so the new name is selected without applying the
    // preset.
    RefreshPresets(name);
}

void MainFrame::OnDeletePreset(wxCommandEvent&)
{
    const wxString name = m_settings->GetChosenPreset();
    // With nothing chosen the folder is not asked for, so the command ends without an error box
    // about HOME.
    const std::string folder = name.empty() ? std::string() : GetUserPresetFolderOrSay();
    if (folder.empty())
        return;
    if (!AskYesNo(wxString::Format("Delete the preset '%s'?", name), "Delete preset"))
        return;
    if (imaging::Status s = DeleteUserPreset(folder, name.utf8_string()); !s) {
        ShowError("The preset was not deleted:\n" + Utf8(s.Message()));
        return;
    }
    // The pages stay as they are, with no preset chosen; a shipped preset of that name is
    // listed again.
    RefreshPresets(wxEmptyString);
    // The other outputs belonged to the deleted preset; left in place, the next run would still
    // write them.
    DropPresetOutputs();
}

void MainFrame::OnImportPreset(wxCommandEvent&)
{
    const std::string folder = GetUserPresetFolderOrSay();
    if (folder.empty())
        return;
    wxString path;
    if (!m_choosePresetFile(false, path))
        return;
    const std::string file = ToNativePath(path);
    // The name comes from the file's own name, so it must pass the same check as a typed one
    // before anything is stored.
    const std::string name = PresetNameOfFile(file);
    if (imaging::Status s = CheckPresetName(name); !s) {
        ShowError("The preset file cannot be imported: " + Utf8(s.Message()) + ".");
        return;
    }
    // Looks only in the user's folder, unlike the question in OnSavePreset, which goes by the
    // whole list.
    if (HasUserPreset(folder, name) &&
        !AskYesNo(wxString::Format("A preset named '%s' exists. Replace it?", Utf8(name)),
                  "Import preset"))
        return;
    Preset preset;
    std::vector<std::string> notes;
    if (imaging::Status s = ImportPresetFile(file, folder, name, preset, notes); !s) {
        ShowError("The preset file cannot be imported:\n" + Utf8(s.Message()));
        return;
    }
    // The list is refreshed first so that the imported name is there to be selected; the pages
    // then take the preset already read by the import.
    RefreshPresets(Utf8(name));
    ApplyPreset(preset, notes);
}

void MainFrame::OnExportPreset(wxCommandEvent&)
{
    Preset preset;
    if (!GetPresetOfPages(preset))
        return;
    const wxString chosen = m_settings->GetChosenPreset();
    // Suggests a file in the output folder: with the preset "web" and the folder /out this is
    // /out/web.preset, and without a chosen preset /out/settings.preset.
    wxString path = wxFileName(m_settings->GetTexts().outputFolder,
                               (chosen.empty() ? "settings" : chosen) + ".preset")
                        .GetFullPath();
    if (!m_choosePresetFile(true, path))
        return;
    // Only a failure is reported, and the preset list is not read again after an export.
    if (imaging::Status s = SavePresetFile(ToNativePath(path), preset); !s)
        ShowError("The preset file was not written:\n" + Utf8(s.Message()));
}
