// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the GUI test executables: a real wxApp on the X display (Xvfb in the test run).
// Listing the tests starts no GTK, so test discovery works without a display.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include "support/modal_hooks.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void GTestAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assert in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot open the X display (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);
    wxSetAssertHandler(GTestAssertHandler);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc = 0;
    {
        testsupport::GuardModalHook guard;
        rc = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
