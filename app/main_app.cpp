// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the program.
#include "app/main_app.h"

#include <cstdlib>

#include <wx/image.h>

#include "app/app_settings.h"
#include "app/instance_link.h"
#include "app/main_window.h"
#include "app/second_start.h"
#include "core/item_list.h"
#include "imaging/safe_file.h"
#include "ui/main_frame.h"

wxIMPLEMENT_WX_THEME_SUPPORT;
wxIMPLEMENT_APP_NO_MAIN(MainApp);

instance::Link* MainApp::s_link = nullptr;

// A start with files while the window is open already hands them over and ends, before any
// toolkit starts; otherwise it opens the window, and listens for the starts that follow.
int main(int argc, char** argv)
{
    std::optional<std::vector<std::string>> files = instance::AbsoluteArguments(argc, argv);
    instance::Link link(files ? instance::SessionSocketPath() : std::string());
    if (files) {
        instance::Handover handover{*files, {}};
        for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"})
            if (const char* id = std::getenv(name); id && *id && handover.startupId.empty())
                handover.startupId = id;
        if (link.HandOverOrListen(handover) == instance::Link::Outcome::Delivered)
            return 0;
    }
    MainApp::s_link = &link;
    const int status = wxEntry(argc, argv);
    MainApp::s_link = nullptr;
    return status;
}

// Runs before the toolkit starts.
MainApp::MainApp()
{
    PrepareToolkit();
}

MainApp::~MainApp() = default;

bool MainApp::OnInit()
{
    // A codec library that aborts the program must not leave a half-written file's temporary.
    imaging::RemoveTemporaryFilesOnFatalSignals();
    m_appDir = AppSettings::GetExecutableFolder();
    AppSettings::SetProgramFolder(m_appDir);
    wxImage::AddHandler(new wxPNGHandler);

    MainFrame* frame = CreateMainWindow();
    m_model = new CItemList;
    frame->SetModel(m_model);
    frame->Centre(wxBOTH);
    SetTopWindow(frame);
    frame->Show(true);
    // Files handed over by the desktop ("Open with" in a file manager) come in as if dropped.
    wxArrayString files;
    for (int i = 1; i < argc; ++i)
        files.Add(argv[i]);
    OpenGivenFiles(frame, files);
    // Later starts hand their files to this window; they may try once its loop runs.
    if (s_link) {
        m_secondStarts = std::make_unique<SecondStarts>(frame);
        m_secondStarts->Serve(*s_link);
        CallAfter([] {
            if (s_link)
                s_link->ReleaseLock();
        });
    }
    return true;
}

int MainApp::OnExit()
{
    // The window is gone by now, and with it every loader thread.
    if (s_link)
        s_link->Stop();
    m_secondStarts.reset();
    AppSettings::DeleteInstance();
    delete m_model;
    m_model = nullptr;
    return 0;
}
