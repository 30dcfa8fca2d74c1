// Start-up and shutdown of the program.
#include "app/main_app.h"

#include <wx/image.h>

#include "app/app_settings.h"
#include "core/item_list.h"
#include "ui/main_frame.h"

wxIMPLEMENT_APP(MainApp);

MainApp::~MainApp() = default;

bool MainApp::OnInit()
{
    // Command-line arguments are ignored: the list starts empty on every start.
    m_appDir = AppSettings::GetExecutableFolder();
    AppSettings::SetProgramFolder(m_appDir);
    wxImage::AddHandler(new wxPNGHandler);

    MainFrame* frame =
        new MainFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                      wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN);
    m_model = new CItemList;
    frame->SetModel(m_model);
    frame->Centre(wxBOTH);
    SetTopWindow(frame);
    frame->Show(true);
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
