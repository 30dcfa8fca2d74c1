// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of the real window share: the toolkit started as the program starts it.
#pragma once

#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/main_window.h"

// Starts wxWidgets with an application object that opens no window of its own; messages go to
// standard error, since nobody answers a message box. False (with a message) without a display.
inline bool StartToolkit(int& argc, char** argv)
{
    class BenchApp : public wxApp {
    public:
        bool OnInit() override { return true; }
    };
    PrepareToolkit();
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return false;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
}
