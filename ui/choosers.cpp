// The about box, help, and the output folder and font choosers of the main window.
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/app_settings.h"
#include "core/program_files.h"
#include "ui/about_dialog.h"
#include "ui/main_frame.h"

bool ShowOutputFolderDialog(wxString& path)
{
    wxDirDialog dialog(nullptr, "Choose a output folder", wxEmptyString, wxDD_DEFAULT_STYLE,
                       wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

void MainFrame::OnBrowseOutputFolder(wxCommandEvent&)
{
    wxString path;
    if (m_chooseFolder(path))
        m_outputText->SetValue(path);
}

void MainFrame::OnChooseFont(wxCommandEvent&)
{
    wxFontData data;
    data.SetInitialFont(m_watermarkFont);
    data.SetColour(m_watermarkColour);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_watermarkFont = dialog.GetFontData().GetChosenFont();
    m_watermarkColour = dialog.GetFontData().GetColour();
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    AboutDialog dialog(MakeAboutInfo());
    dialog.ShowModal();
}

void MainFrame::OnHelp(wxCommandEvent&)
{
    // The desktop's opener shows the help file; if it cannot, it says so itself.
    wxLaunchDefaultApplication(
        FindProgramFile(AppSettings::GetProgramFolder(), "ZezoVadozAvodovido.chm"));
}
