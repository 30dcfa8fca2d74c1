// The conversion run and the preview: the start button, the progress reports of the model,
// and the Preview button.
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "core/convert_params.h"
#include "core/item_list.h"
#include "imaging/image.h"
#include "ui/main_frame.h"
#include "ui/preview_dialog.h"

// Runs a conversion under a progress box and previews a single entry. The start handler collects
// and confirms the settings, then lends its local progress box to m_progressDialog while the model
// works. The model's reports arrive in OnConvertProgress, which moves the bar and passes an abort
// on to the model.
void MainFrame::OnStartConvert(wxCommandEvent&)
{
    if (m_listCtrl->GetItemCount() == 0)
        return;
    ConvertParams params;
    if (!GetConvertParams(params))
        return;  // the error box has said why
    if (wxMessageBox(GetConfirmSummary(params), "Confirm", wxOK | wxCANCEL | wxICON_INFORMATION) !=
        wxOK)
        return;
    const int count = m_listCtrl->GetItemCount();
    wxProgressDialog progress("Converting images",
                              wxString::Format("Total image %d, start converting", count), count,
                              this, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // The pointer refers to a local object, so it must be cleared before this method returns;
    // OnConvertProgress ignores reports while it is null.
    m_progressDialog = &progress;
    progress.Centre(wxBOTH);
    m_model->ConvertAll(params);  // reports each entry to OnConvertProgress
    m_progressDialog = nullptr;
}

void MainFrame::OnConvertProgress(int index, bool ok)
{
    if (!m_progressDialog)
        return;
    const int count = m_listCtrl->GetItemCount();
    if (!ok) {
        // The bar stays at `index` while the failed name shows and moves to `index + 1` below: for
        // index 1 of 3, first 1, then 2.
        m_progressDialog->Update(index,
                                 "Convert image " + m_listCtrl->GetItemText(index) + " Failed");
        wxMilliSleep(500);  // long enough to read the name
    }
    // Update returns false once the user has pressed the abort button.
    if (!m_progressDialog->Update(
            index + 1, wxString::Format("Total image %d, %d converted", count, index + 1)))
        m_model->StopConvert();
    if (index + 1 == count)
        wxMessageBox("Convert image finished!", "Complete", wxOK);
}

void MainFrame::OnPreview(wxCommandEvent&)
{
    // With several rows selected, the first one is previewed.
    const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1) {
        wxMessageBox("Please select a image!", "warning", wxOK | wxICON_EXCLAMATION);
        return;
    }
    const CItem* item = reinterpret_cast<CItem*>(m_listCtrl->GetItemData(row));
    ConvertParams params;
    if (!GetConvertParams(params) || !item)
        return;
    imaging::Image image;
    if (!item->PrepareImage(image, params) || !image.IsValid()) {
        wxMessageBox("Image not exit or erorr unexpected!", "warning", wxOK | wxICON_EXCLAMATION);
        return;
    }
    PreviewDialog dialog(nullptr, wxID_ANY, "Preview", wxDefaultPosition, wxDefaultSize,
                         wxDEFAULT_DIALOG_STYLE);
    // The dialog is given the address of a local image, which is declared before it and therefore
    // outlives it.
    dialog.SetImage(&image);
    dialog.ShowModal();
}
