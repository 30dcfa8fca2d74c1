// SPDX-License-Identifier: GPL-3.0-or-later
// The output folder and font choosers of the main window.
#include <wx/dirdlg.h>
#include <wx/filename.h>

#include "ui/font_choice_dialog.h"
#include "ui/main_frame.h"

bool ShowOutputFolderDialog(wxString& path)
{
    // GTK opens an empty or missing start folder on its "Recent" page: start at the nearest
    // folder that exists instead.
    wxFileName start = wxFileName::DirName(path);
    while (!start.DirExists() && start.GetDirCount() > 0)
        start.RemoveLastDir();
    wxDirDialog dialog(nullptr, "Choose a output folder", start.GetPath(), wxDD_DEFAULT_STYLE,
                       wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

void MainFrame::OnBrowseOutputFolder(wxCommandEvent&)
{
    wxString path = m_settings->GetTexts().outputFolder;
    if (m_chooseFolder(path))
        m_settings->ShowOutputFolder(path);
}

void MainFrame::OnChooseFont(wxCommandEvent&)
{
    const SettingsTexts texts = m_settings->GetTexts();
    FontChoiceDialog dialog(this, texts.font, texts.colour);
    if (dialog.ShowModal() != wxID_OK)
        return;  // font and colour are taken together or not at all
    m_settings->SetWatermarkFont(dialog.GetChosenFont(), dialog.GetChosenColour());
}
