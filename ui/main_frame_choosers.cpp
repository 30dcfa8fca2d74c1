// The about box, help, and the output folder and font choosers of the main window.
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/program_files.h"
#include "ui/about_dialog.h"
#include "ui/font_choice_dialog.h"
#include "ui/main_frame.h"

namespace {

void ShowHelpError(const wxString& path)
{
    wxMessageBox(wxString::Format("Cannot open the help file \"%s\".", path), "Error",
                 wxOK | wxICON_ERROR);
}

// The desktop's opener, run in the background: it ends at once with a failure status when
// nothing can show the file, or when the viewer it started ends. Deletes itself when the
// opener has ended; the error box appears only while the window is still there.
class HelpOpener : public wxProcess {
public:
    HelpOpener(wxWindow* window, const wxString& path) : m_window(window), m_path(path) {}

    void OnTerminate(int, int status) override
    {
        if (status != 0 && m_window) {
            const wxString path = m_path;
            m_window->CallAfter([path] { ShowHelpError(path); });
        }
        delete this;
    }

private:
    wxWeakRef<wxWindow> m_window;
    wxString m_path;
};

}  // namespace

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
    wxString path = m_outputText->GetValue();
    if (m_chooseFolder(path))
        ShowOutputFolder(path);
}

void MainFrame::OnChooseFont(wxCommandEvent&)
{
    FontChoiceDialog dialog(this, m_watermarkFont, m_watermarkColour);
    if (dialog.ShowModal() != wxID_OK)
        return;  // font and colour are taken together or not at all
    m_watermarkFont = dialog.GetChosenFont();
    m_watermarkColour = dialog.GetChosenColour();
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    AboutDialog dialog(MakeAboutInfo(m_programFolder));
    dialog.ShowModal();
}

void MainFrame::OnHelp(wxCommandEvent&)
{
    const wxString path = FindProgramFile(m_programFolder, "ZezoVadozAvodovido.chm");
    if (!wxFileName::FileExists(path)) {
        ShowHelpError(path);
        return;
    }
    const wchar_t* command[] = {L"xdg-open", path.wc_str(), nullptr};
    HelpOpener* opener = new HelpOpener(this, path);
    if (wxExecute(command, wxEXEC_ASYNC, opener) <= 0) {
        // Nothing was started, so nothing will report its end.
        delete opener;
        ShowHelpError(path);
    }
}
