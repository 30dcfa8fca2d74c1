// The application object: creates the main window and the image list, saves the settings at exit.
#pragma once

#include <wx/app.h>
#include <wx/string.h>

class CItemList;

class MainApp : public wxApp {
public:
    MainApp();
    ~MainApp() override;
    bool OnInit() override;
    int OnExit() override;

    CItemList* m_model = nullptr;  // deleted at exit, after the window
    wxString m_appDir;             // folder of the executable, no trailing separator
};

wxDECLARE_APP(MainApp);
