// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: creates the main window and the image list, saves the settings at exit.
#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/string.h>

class CItemList;
class SecondStarts;
namespace instance {
class Link;
}

class MainApp : public wxApp {
public:
    MainApp();
    ~MainApp() override;
    bool OnInit() override;
    int OnExit() override;

    CItemList* m_model = nullptr;  // deleted at exit, after the window
    wxString m_appDir;             // folder of the executable, no trailing separator

    // The link to later starts of the program (made before the toolkit starts): when this
    // start listens, the window takes their files.
    static instance::Link* s_link;

private:
    std::unique_ptr<SecondStarts> m_secondStarts;
};

wxDECLARE_APP(MainApp);
