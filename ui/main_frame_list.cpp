// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's list commands: add, drop, remove, clear, the loader's reports, the
// duplicate-file question and the watermark picture's Browse button.
#include <wx/bmpbuttn.h>
#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/time.h>
#include <wx/toolbar.h>

#include "core/dropped_folders.h"
#include "core/item_list.h"
#include "core/thumbnail_loader.h"
#include "ui/confirm_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

// Feeds pictures into the list and keeps the rows, thumbnails, commands and title in step with the
// model. Added or dropped paths go through LoadBatch to the model, and the loader's reports on the
// resulting entries come back to OnLoadThumb. Rows are made only there and in OnListChanged, which
// rebuilds the list from the model. m_loadingBatches and m_loadingEntries carry the load state
// from one to the other, and removing, clearing and starting stay disabled until the last batch
// has ended.
void MainFrame::OnAddFiles(wxCommandEvent&)
{
    wxArrayString paths;
    if (m_chooseFiles(kAddFilesWildcard, paths))
        LoadBatch(paths, true);
}

void MainFrame::OnDropFiles(wxDropFilesEvent& event)
{
    wxArrayString paths;
    const wxString* files = event.GetFiles();
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        paths.Add(files[i]);
    LoadBatch(paths, false);
}

void MainFrame::LoadBatch(const wxArrayString& given, bool fromAddTool)
{
    // The Add tool gives files only; a drop or the desktop may give folders.
    wxArrayString problems;
    const wxArrayString paths =
        fromAddTool ? given
                    : ExpandDroppedFolders(given, m_settings->GetTexts().outputFolder, problems);
    if (!problems.empty())
        wxMessageBox(wxJoin(problems, '\n', '\0'), "warning", wxOK | wxICON_EXCLAMATION);
    const std::vector<CItem*> batch = m_model->AddFiles(paths);
    // With no entries no loader starts, so no THUMB_DONE would come to enable the commands again:
    // leave before disabling them.
    if (batch.empty())
        return;
    // A drop leaves the Add tool as it is, so another batch may start while this one loads;
    // m_loadingBatches counts them for that reason.
    EnableListCommands(false, fromAddTool);
    // Both counters go up before the loader starts, so that its reports find this batch already
    // counted.
    ++m_loadingBatches;
    m_loadingEntries += int(batch.size());
    UpdateTitle(true);
    m_startLoader(batch);
}

void MainFrame::UpdateTitle(bool now)
{
    // Brought up to date at most ten times a second while a batch loads: a title change is a
    // round trip to the window manager.
    const wxLongLong clock = wxGetLocalTimeMillis();
    // Callers pass true where a count must not be left stale: at the start and end of a batch and
    // after a rebuild.
    if (!now && clock - m_titleShown < 100)
        return;
    m_titleShown = clock;
    const int count = m_listCtrl->GetItemCount();
    wxString title = "Nadu Image Rodivivaz 2.1";
    // One row with two entries to come reads " - 1 picture, 2 loading"; an empty list with nothing
    // loading shows the bare name.
    if (count > 0 || m_loadingEntries > 0)
        title += wxString::Format(count == 1 ? " - %d picture" : " - %d pictures", count);
    if (m_loadingEntries > 0)
        title += wxString::Format(", %d loading", m_loadingEntries);
    if (title != GetTitle())
        SetTitle(title);
}

void MainFrame::OnEntryActivated(wxListEvent& event)
{
    if (!IsConverting())
        PreviewEntry(event.GetIndex());
}

void MainFrame::OnListKey(wxListEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
    case WXK_BACK:
        // As the Remove tool, and only while it may be used.
        if (m_toolBar->GetToolEnabled(ID_TOOL_REMOVE)) {
            wxCommandEvent remove(wxEVT_TOOL, ID_TOOL_REMOVE);
            OnRemoveSelected(remove);
        }
        break;
    default:
        // Other keys go on to the list control, which needs them for moving through the rows.
        event.Skip();
    }
}

void MainFrame::OnEntryMenu(wxListEvent& event)
{
    if (event.GetIndex() < 0)
        return;  // no entry under the pointer
    wxMenu menu;
    menu.Append(ID_ENTRY_PREVIEW, "Preview");
    menu.Append(ID_ENTRY_REMOVE, "Remove");
    menu.AppendSeparator();
    menu.Append(ID_ENTRY_OPEN_FOLDER, "Open containing folder");
    menu.Append(ID_ENTRY_COPY_PATH, "Copy path");
    // Follows the toolbar, so entries cannot be removed from here while a batch loads.
    menu.Enable(ID_ENTRY_REMOVE, m_toolBar->GetToolEnabled(ID_TOOL_REMOVE));
    // The menu is a local object, so its command has to be handled before m_popupMenu returns.
    menu.Bind(wxEVT_MENU, &MainFrame::OnEntryCommand, this);
    m_popupMenu(menu);
}

void MainFrame::OnEntryCommand(wxCommandEvent& event)
{
    // Preview and the folder command act on the one focused row, Copy path on every selected row.
    // With no focused row this is -1, which PreviewEntry answers with a message.
    const long focused = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    std::vector<const CItem*> selected;
    for (long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (const CItem* item = m_listCtrl->GetEntry(row))
            selected.push_back(item);
    switch (event.GetId()) {
    case ID_ENTRY_PREVIEW:
        PreviewEntry(focused);
        break;
    case ID_ENTRY_REMOVE: {
        wxCommandEvent remove(wxEVT_TOOL, ID_TOOL_REMOVE);
        OnRemoveSelected(remove);
        break;
    }
    case ID_ENTRY_OPEN_FOLDER:
        if (const CItem* item = m_listCtrl->GetEntry(focused))
            m_openFolder(wxFileName(item->m_path).GetPath());
        break;
    case ID_ENTRY_COPY_PATH: {
        wxString paths;
        // The line break goes between paths only: two entries give two lines with none after the
        // last.
        for (const CItem* item : selected)
            paths += (paths.empty() ? "" : "\n") + item->m_path;
        if (!paths.empty() && wxTheClipboard->Open()) {
            // The clipboard takes ownership of the data object, so it is not deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(paths));
            wxTheClipboard->Close();
        }
        break;
    }
    default:
        event.Skip();
    }
}

void MainFrame::EnableListCommands(bool enable, bool includingAdd)
{
    m_startButton->Enable(enable);
    if (includingAdd)
        m_toolBar->EnableTool(ID_TOOL_ADD, enable);
    m_toolBar->EnableTool(ID_TOOL_REMOVE, enable);
    m_toolBar->EnableTool(ID_TOOL_CLEAR, enable);
}

// Gathers the entries first and removes them in one call: a rebuild of the rows during the walk
// would invalidate the row it stands on.
void MainFrame::OnRemoveSelected(wxCommandEvent&)
{
    std::vector<CItem*> selected;
    for (long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected.push_back(m_listCtrl->GetEntry(row));
    if (!selected.empty())
        m_model->RemoveItems(selected);
}

void MainFrame::OnClearList(wxCommandEvent&)
{
    m_model->Clear();
}

// The image list's index serves as the row number too. That holds only because both lists are
// emptied together and grow together here: the fourth picture gets index 3 in each. The mark is
// set again from the entry, so it survives a rebuild.
void MainFrame::AppendRow(CItem* item)
{
    const int index = m_thumbImages->Add(item->m_thumb);
    m_listCtrl->InsertItem(index, item->m_name, index);
    m_listCtrl->SetEntry(index, item);
    m_listCtrl->SetMark(index, item->m_failure);
}

void MainFrame::OnLoadThumb(wxCommandEvent& event)
{
    if (event.GetInt() == THUMB_DONE) {
        // With batches overlapping, the entries of the others must stay put until they too
        // have reported: the commands come back with the last one.
        if (--m_loadingBatches <= 0) {
            m_loadingBatches = 0;
            // Entries that never reported would otherwise stay in the title as loading.
            m_loadingEntries = 0;
            EnableListCommands(true, true);
        }
        UpdateTitle(true);
        return;
    }
    m_loadingEntries = std::max(0, m_loadingEntries - 1);
    auto* report = dynamic_cast<LoadThumbEvent*>(&event);
    if (!report)
        return;
    // The entry goes to the model with its path first; only the Added and Refreshed outcomes use
    // the pointer afterwards.
    CItem* item = static_cast<CItem*>(event.GetClientData());
    const wxImage* picture = event.GetInt() == THUMB_READY ? &report->m_picture : nullptr;
    switch (m_model->TakeThumbReport(item, report->m_path, picture)) {
    case ThumbOutcome::Added: {
        // The view follows the end of a growing list only while the person has left it there.
        const bool follow = m_listCtrl->ShowsEnd();
        AppendRow(item);
        if (follow)
            m_listCtrl->EnsureVisible(m_listCtrl->GetItemCount() - 1);
        // Without a selection the sample uses row 0, so only the first row to arrive can change
        // it.
        if (m_listCtrl->GetItemCount() == 1)
            UpdateNameSample();
        break;
    }
    case ThumbOutcome::Refreshed:
        // The report carries no row, so the entry is looked up by its pointer; the row found is
        // also its thumbnail's index.
        for (int row = 0; row < m_listCtrl->GetItemCount(); ++row)
            if (m_listCtrl->GetEntry(row) == item) {
                m_thumbImages->Replace(row, item->m_thumb);
                m_listCtrl->SetItemImage(row, row, -1);
            }
        break;
    case ThumbOutcome::Removed:  // the model has told OnListChanged
    case ThumbOutcome::Dropped:
        break;
    }
    UpdateTitle(false);
}

void MainFrame::OnListChanged(const std::vector<CItem*>& items)
{
    // Both lists must be empty before AppendRow runs, or thumbnail indexes and row numbers would
    // part.
    m_thumbImages->RemoveAll();
    m_listCtrl->DeleteAllItems();
    for (CItem* item : items)
        AppendRow(item);
    UpdateNameSample();
    UpdateTitle(true);
}

// The sample takes the first selected row, else the first row. The number passed on counts from 1,
// so row 4 gives 5; an empty list gives an empty name and 1.
void MainFrame::UpdateNameSample()
{
    long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1 && m_listCtrl->GetItemCount() > 0)
        row = 0;
    if (row == -1)
        m_settings->SetNameSample(wxEmptyString, 1);
    else
        m_settings->SetNameSample(m_listCtrl->GetItemText(row), size_t(row) + 1);
}

DuplicateAnswer MainFrame::OnDuplicateFile(const wxString& name)
{
    ConfirmDialog dialog(
        this, wxID_ANY, "Warning",
        wxString::Format("File '%s' already exists in the list,choose a action below", name),
        wxDefaultPosition, wxDefaultSize, wxCAPTION);
    if (dialog.ShowModal() != wxID_OK)
        return {DUPLICATE_IGNORE, false};  // closed without a button: skip this file
    return dialog.GetAnswer();
}

// Only the first chosen file counts; a cancelled choice leaves the present path alone.
void MainFrame::OnBrowseWatermarkImage(wxCommandEvent&)
{
    wxArrayString paths;
    if (m_chooseFiles(kWatermarkImageWildcard, paths) && !paths.empty())
        m_settings->SetWatermarkImagePath(paths[0]);
}
