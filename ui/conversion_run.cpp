// The conversion run: progress reports from the model.
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "core/item_list.h"
#include "ui/main_frame.h"

void MainFrame::OnConvertProgress(int index, bool ok)
{
    if (!m_progressDialog)
        return;
    const int count = m_listCtrl->GetItemCount();
    if (!ok) {
        m_progressDialog->Update(index, "Convert image " + m_listCtrl->GetItemText(index) +
                                            " Failed");
        wxMilliSleep(500);  // long enough to read the name
    }
    if (!m_progressDialog->Update(index + 1,
                                  wxString::Format("Total image %d, %d converted", count, index + 1)))
        m_model->StopConvert();
    if (index + 1 == count)
        wxMessageBox("Convert image finished!", "Complete", wxOK);
}
