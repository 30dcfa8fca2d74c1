// The main window's about box and help file.
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/program_files.h"
#include "ui/about_dialog.h"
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
