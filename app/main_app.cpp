// Start-up and shutdown of the program.
#include "app/main_app.h"

#include <wx/filename.h>
#include <wx/image.h>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "core/item_list.h"
#include "imaging/safe_file.h"
#include "ui/main_frame.h"

wxIMPLEMENT_APP(MainApp);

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
    for (int i = 1; i < argc; ++i) {
        wxFileName file(argv[i]);
        file.MakeAbsolute();
        files.Add(file.GetFullPath());
    }
    if (!files.empty())
        frame->OpenFiles(files);
    return true;
}

int MainApp::OnExit()
{
    // The window is gone by now, and with it every loader thread.
    AppSettings::DeleteInstance();
    delete m_model;
    m_model = nullptr;
    return 0;
}
