// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's about box and help.
#include <utility>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "core/program_files.h"
#include "ui/about_dialog.h"
#include "ui/main_frame.h"

namespace {

// One way of showing the help: a program on the PATH and its arguments. It ends with status 0
// when it has shown the help (or started what shows it).
using HelpCommand = std::vector<wxString>;

void ShowHelpError(const wxString& message)
{
    wxMessageBox(message, "Error", wxOK | wxICON_ERROR);
}

void RunHelpCommands(wxWindow* window, std::vector<HelpCommand> commands, const wxString& failure);

// One command run in the background; when it fails the next is tried. Deletes itself when the
// command has ended; the rest is tried (and the error box shown) only while the window is there.
class HelpOpener : public wxProcess {
public:
    HelpOpener(wxWindow* window, std::vector<HelpCommand> rest, const wxString& failure)
        : m_window(window), m_rest(std::move(rest)), m_failure(failure)
    {
    }

    void OnTerminate(int, int status) override
    {
        if (status != 0 && m_window) {
            wxWindow* window = m_window;
            window->CallAfter([window, rest = std::move(m_rest), failure = m_failure] {
                RunHelpCommands(window, rest, failure);
            });
        }
        delete this;
    }

private:
    wxWeakRef<wxWindow> m_window;
    std::vector<HelpCommand> m_rest;
    wxString m_failure;
};

bool OnPath(const wxString& program)
{
    wxString path, found;
    return wxGetEnv("PATH", &path) && wxFindFileInPath(&found, path, program);
}

void RunHelpCommands(wxWindow* window, std::vector<HelpCommand> commands, const wxString& failure)
{
    while (!commands.empty()) {
        const HelpCommand command = commands.front();
        commands.erase(commands.begin());
        if (!OnPath(command.front()))
            continue;
        std::vector<const wchar_t*> argv;
        for (const wxString& word : command)
            argv.push_back(word.wc_str());
        argv.push_back(nullptr);
        HelpOpener* opener = new HelpOpener(window, commands, failure);
        if (wxExecute(argv.data(), wxEXEC_ASYNC, opener) > 0)
            return;
        delete opener;  // nothing was started, so nothing will report its end
    }
    ShowHelpError(failure);
}

// The compiled help file goes to its viewer only when the desktop has one for it: the desktop's
// opener would otherwise hand it to the web browser, which can only offer to save it.
const char* const kWhenAViewerIsThere =
    "for type in application/vnd.ms-htmlhelp application/x-chm; do"
    " [ -n \"$(xdg-mime query default \"$type\" 2>/dev/null)\" ] && exec xdg-open \"$1\"; "
    "done; exit 3";

}  // namespace

void MainFrame::OnAbout(wxCommandEvent&)
{
    AboutDialog dialog(MakeAboutInfo(m_programFolder));
    dialog.ShowModal();
}

void MainFrame::OnHelp(wxCommandEvent&)
{
    // The compiled help file in its viewer; else the same pages, as HTML, in the web browser.
    const wxString helpFile = FindProgramFile(m_programFolder, "ZezoVadozAvodovido.chm");
    const wxString pages = FindProgramFile(m_programFolder, "help/index.html");
    std::vector<HelpCommand> commands;
    if (wxFileName::FileExists(helpFile))
        commands.push_back({"sh", "-c", kWhenAViewerIsThere, "rodivivaz-help", helpFile});
    wxString failure;
    if (wxFileName::FileExists(pages)) {
        const wxString url = wxFileName::FileNameToURL(wxFileName(pages));
        commands.push_back({"xdg-open", url});
        commands.push_back({"sensible-browser", url});
        failure = wxString::Format(
            "No program on this computer can show the help. Install a web browser (for "
            "example the package firefox-esr) and the package xdg-utils, or open \"%s\" "
            "yourself.",
            pages);
    } else if (!commands.empty()) {
        failure = wxString::Format(
            "No program on this computer can show the help file \"%s\", and the help pages "
            "(\"%s\") are missing.",
            helpFile, pages);
    } else {
        failure = wxString::Format("The help is not installed: \"%s\" is missing.", pages);
    }
    RunHelpCommands(this, std::move(commands), failure);
}
