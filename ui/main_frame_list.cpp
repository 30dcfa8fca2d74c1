// The main window's list commands: add, drop, remove, clear, the loader's reports, the
// duplicate-file question and the watermark picture's Browse button.
#include <wx/bmpbuttn.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "core/dropped_folders.h"
#include "core/item_list.h"
#include "core/thumbnail_loader.h"
#include "ui/confirm_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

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
    if (batch.empty())
        return;
    EnableListCommands(false, fromAddTool);
    ++m_loadingBatches;
    m_startLoader(batch);
}

void MainFrame::EnableListCommands(bool enable, bool includingAdd)
{
    m_startButton->Enable(enable);
    if (includingAdd)
        m_toolBar->EnableTool(ID_TOOL_ADD, enable);
    m_toolBar->EnableTool(ID_TOOL_REMOVE, enable);
    m_toolBar->EnableTool(ID_TOOL_CLEAR, enable);
}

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
            EnableListCommands(true, true);
        }
        return;
    }
    auto* report = dynamic_cast<LoadThumbEvent*>(&event);
    if (!report)
        return;
    CItem* item = static_cast<CItem*>(event.GetClientData());
    const wxImage* picture = event.GetInt() == THUMB_READY ? &report->m_picture : nullptr;
    switch (m_model->TakeThumbReport(item, report->m_path, picture)) {
    case ThumbOutcome::Added:
        AppendRow(item);
        m_listCtrl->EnsureVisible(m_listCtrl->GetItemCount() - 1);
        if (m_listCtrl->GetItemCount() == 1)
            UpdateNameSample();
        break;
    case ThumbOutcome::Refreshed:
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
}

void MainFrame::OnListChanged(const std::vector<CItem*>& items)
{
    m_thumbImages->RemoveAll();
    m_listCtrl->DeleteAllItems();
    for (CItem* item : items)
        AppendRow(item);
    UpdateNameSample();
}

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

void MainFrame::OnBrowseWatermarkImage(wxCommandEvent&)
{
    wxArrayString paths;
    if (m_chooseFiles(kWatermarkImageWildcard, paths) && !paths.empty())
        m_settings->SetWatermarkImagePath(paths[0]);
}
