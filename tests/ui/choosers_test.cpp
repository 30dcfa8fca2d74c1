// SPDX-License-Identifier: GPL-3.0-or-later
// The about box, help, and the output folder and font choosers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/app_settings.h"
#include "support/modal_hooks.h"
#include "support/window_test.h"
#include "ui/about_dialog.h"
#include "ui/font_choice_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace fs = std::filesystem;

namespace {

// Drives the main window's choosers, about box and help command by sending it the events its
// buttons and tools would send. The fixture opens a real window on a fresh program folder for each
// test. The folder chooser is replaced through a callback on the frame, dialogs are answered by
// modal hooks, and the help test puts shell scripts in place of the desktop's programs. Results
// are then read back from the settings panel, from values copied out of the dialogs, or from the
// log the scripts write.
class Choosers : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        // The base class sets the program folder and drops the old settings object, which must
        // happen before the window is built and reads its settings.
        WindowTest::SetUp();
        OpenWindow();
    }
    void Press(wxEventType type, int id)
    {
        wxCommandEvent event(type, id);
        // The event is processed before this returns, so a test can check the outcome of a plain
        // command on its next line. A modal dialog opened by the handler runs inside this call.
        m_frame->ProcessWindowEvent(event);
    }
};

TEST_F(Choosers, TheFolderChooserStartsAtTheFolderAndReplacesItOnlyOnOk)
{
    const wxString before = m_frame->GetSettings().GetTexts().outputFolder;
    wxString offered;
    m_frame->m_chooseFolder = [&](wxString& path) {
        offered = path;
        return false;
    };
    Press(wxEVT_BUTTON, ID_BROWSE_OUTPUT);
    EXPECT_EQ(offered, before);
    EXPECT_EQ(m_frame->GetSettings().GetTexts().outputFolder, before);
    // This one writes its choice back through the same reference and returns true, as OK does.
    m_frame->m_chooseFolder = [](wxString& path) {
        path = "/chosen/folder";
        return true;
    };
    Press(wxEVT_BUTTON, ID_BROWSE_OUTPUT);
    EXPECT_EQ(m_frame->GetSettings().GetTexts().outputFolder, "/chosen/folder");
    const wxTextCtrl* output = FindOnPage<wxTextCtrl>(0);  // the General page's only field
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetToolTipText(), "/chosen/folder");
}

TEST_F(Choosers, TheFontChoiceStartsFromTheCurrentOneAndTakesFontAndColourTogether)
{
    // Reads the settings anew at each call, so the checks see the state after the latest dialog,
    // while `original` keeps the font from before the first.
    const auto chosen = [&] { return m_frame->GetSettings().GetTexts(); };
    const wxFont original = chosen().font;
    const wxFont serif(wxFontInfo(24).FaceName("DejaVu Serif"));
    // Either answer sets both pickers first: Cancel must keep both, OK must take both.
    const auto choose = [&](int answer, wxFont& offered, wxColour& offeredColour) {
        // The hook takes the place of showing the dialog: its lambda works on the dialog object,
        // and what it returns becomes the dialog's answer.
        wxTEST_DIALOG(Press(wxEVT_BUTTON, ID_FONT),
                      testsupport::ExpectAndDo<FontChoiceDialog>([&](FontChoiceDialog* d) {
                          // The offered values have to be read before the pickers are changed
                          // below, or the test would see its own choice instead of what the dialog
                          // opened with.
                          offered = d->GetChosenFont();
                          offeredColour = d->GetChosenColour();
                          d->m_fontPicker->SetSelectedFont(serif);
                          d->m_colourPicker->SetColour(*wxRED);
                          return answer;
                      }));
    };
    wxFont offered;
    wxColour offeredColour;
    choose(wxID_CANCEL, offered, offeredColour);
    EXPECT_EQ(offered.GetFaceName(), original.GetFaceName());
    EXPECT_EQ(offered.GetPointSize(), original.GetPointSize());
    EXPECT_EQ(offeredColour, wxColour(0, 0, 0));
    // The pickers already held the serif font and red when Cancel was answered, so unchanged
    // settings show that they are taken over only on OK.
    EXPECT_EQ(chosen().font, original);
    EXPECT_EQ(chosen().colour, wxColour(0, 0, 0));

    choose(wxID_OK, offered, offeredColour);
    EXPECT_EQ(chosen().font.GetPointSize(), 24);
    EXPECT_EQ(chosen().font.GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(chosen().colour, *wxRED);

    // Cancelling again leaves the settings alone; this round is only for reading what the dialog
    // offers.
    choose(wxID_CANCEL, offered, offeredColour);  // opens on the last choice
    EXPECT_EQ(offered.GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(offered.GetPointSize(), 24);
    EXPECT_EQ(offeredColour, *wxRED);
}

TEST_F(Choosers, TheAboutBoxShowsItsLinesInOrder)
{
    wxString title;
    // The texts are copied out while the hook has the dialog, so the checks below do not need it
    // any more.
    std::vector<wxString> lines;
    wxTEST_DIALOG(Press(wxEVT_TOOL, ID_TOOL_ABOUT),
                  testsupport::ExpectAndDo<AboutDialog>([&](AboutDialog* d) {
                      title = d->GetTitle();
                      // Walk the dialog's controls in creation order.
                      std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
                          for (wxWindow* child : w->GetChildren()) {
                              // Links are recorded as "link", label and address in one string, so
                              // one prefix search can check both the label and the start of the
                              // address.
                              if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child))
                                  lines.push_back("link " + link->GetLabel() + " " +
                                                  link->GetURL());
                              else if (auto* text = dynamic_cast<wxStaticText*>(child))
                                  lines.push_back(text->GetLabel());
                              walk(child);
                          }
                      };
                      walk(d);
                      return wxID_OK;
                  }));
    EXPECT_EQ(title, "About Nadu Image Rodivivaz");
    // An ASSERT, so that a short list ends the test before lines[0] is read.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Nadu Image Rodivivaz 2.1.0");
    // Gives the index of the first line starting with `prefix`, or -1 when there is none.
    const auto at = [&](const wxString& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].StartsWith(prefix))
                return int(i);
        return -1;
    };
    const int description = at("\nNadu Image Rodivivaz is a freeware.");
    const int website = at("link Website: https://");
    const int support = at("link Support: ");
    const int licence = at("Freeware");
    EXPECT_GE(description, 0);
    EXPECT_NE(lines[description].Find("from one to\nanother.\n"), wxNOT_FOUND);
    // A missing line has index -1, so this rising chain from a description at 0 or later also
    // proves that the website, support and licence lines were found.
    EXPECT_LT(description, website);
    EXPECT_LT(website, support);
    EXPECT_LT(support, licence);
    EXPECT_NE(lines[support].Find(" mailto:"), wxNOT_FOUND);
}

TEST_F(Choosers, HelpShowsTheHelpFileElseItsPagesInTheBrowserElseSaysWhatToInstall)
{
    const fs::path help = m_folder / "ZezoVadozAvodovido.chm";
    const fs::path pages = m_folder / "help" / "index.html";
    const std::string url = "file://" + pages.string();
    const struct {
        const char* what;
        bool helpFileThere, pagesThere;
        bool viewerThere;        // what the desktop says it opens the help file with
        int openerStatus;        // as xdg-open ends: 3 when nothing can show what it is given
        int browserStatus;       // as sensible-browser ends: 1 when there is no browser
        const char* lastOpened;  // "help", "pages" or "browser": the last program asked
        const char* errorNames;  // a text the error box must hold; null: no box
    } cases[] = {
        {"the viewer shows the help file", true, true, true, 0, 0, "help", nullptr},
        {"no viewer: the pages in the browser", true, true, false, 0, 0, "pages", nullptr},
        {"the viewer fails: the pages", true, true, true, 3, 0, "browser", nullptr},
        {"only the pages", false, true, false, 0, 0, "pages", nullptr},
        {"nothing shows anything", true, true, false, 3, 1, "browser", "firefox-esr"},
        {"nothing installed", false, false, true, 0, 0, "", "help/index.html\" is missing"},
    };
    // Stand-ins first on PATH record what they are asked to open.
    const fs::path bin = m_folder / "bin";
    fs::create_directories(bin);
    const fs::path log = m_folder / "opened.txt";
    wxString path;
    wxGetEnv("PATH", &path);
    // Programs started from here inherit this PATH and find the scripts in `bin` before any
    // installed ones. The rest of the old PATH stays, since the scripts need a shell and the usual
    // tools.
    wxSetEnv("PATH", bin.string() + ":" + path);
    const auto script = [&](const char* name, const std::string& body) {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable and run.
        std::ofstream(bin / name) << "#!/bin/sh\n" << body;
        fs::permissions(bin / name, fs::perms::owner_all);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the previous case left is removed first; an old log line could otherwise satisfy
        // the wait before anything was started.
        fs::remove(log);
        fs::remove_all(m_folder / "help");
        fs::remove(help);
        if (c.helpFileThere)
            std::ofstream(help) << "help";
        if (c.pagesThere) {
            fs::create_directories(pages.parent_path());
            std::ofstream(pages) << "<html></html>";
        }
        // Both variants end with status 0, so only the printed name tells whether there is a
        // viewer.
        script("xdg-mime", c.viewerThere ? "echo viewer.desktop\n" : "exit 0\n");
        // The argument is logged before the script exits, so an attempt that fails leaves its line
        // as well.
        script("xdg-open", "echo \"$@\" >> " + log.string() + "\nexit " +
                               std::to_string(c.openerStatus) + "\n");
        script("sensible-browser", "echo \"browser $@\" >> " + log.string() + "\nexit " +
                                       std::to_string(c.browserStatus) + "\n");
        wxString error;
        // The programs run in the background: their ends arrive through the event loop.
        const auto lines = [&] {
            // The log is read from the start at each call, because the scripts append to it while
            // the test waits. A log not yet created gives an empty list.
            std::vector<std::string> read;
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);)
                read.push_back(line);
            return read;
        };
        const std::string expected = std::string(c.lastOpened) == "help"      ? help.string()
                                     : std::string(c.lastOpened) == "pages"   ? url
                                     : std::string(c.lastOpened) == "browser" ? "browser " + url
                                                                              : "";
        const auto pressAndWaitFor = [&](const std::function<bool()>& done) {
            Press(wxEVT_TOOL, ID_TOOL_HELP);
            // Waits for at most 1000 rounds of 5 ms, about five seconds plus the time spent on
            // events. Running out is no failure here; the checks that follow report it.
            for (int i = 0; i < 1000 && !done(); ++i) {
                wxYield();
                wxMilliSleep(5);
            }
        };
        if (c.errorNames) {
            // The waiting happens inside the macro because the box can appear only once the event
            // loop reports how the programs ended, after Press has returned.
            wxTEST_DIALOG(pressAndWaitFor([&] { return !error.empty(); }),
                          testsupport::ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                              error = d->GetMessage();
                              EXPECT_EQ(d->GetCaption(), "Error");
                              return wxID_OK;
                          }));
            EXPECT_NE(error.Find(c.errorNames), wxNOT_FOUND) << error;
        } else {
            // The guard hook fails the test on any box.
            pressAndWaitFor([&] { return !lines().empty() && lines().back() == expected; });
            // The log line is written before the script ends, so a wrong error box could still
            // follow. These 20 rounds, at least 100 ms, give it time to appear.
            for (int i = 0; i < 20; ++i) {  // let the last program's end be reported
                wxYield();
                wxMilliSleep(5);
            }
        }
        const std::vector<std::string> opened = lines();
        // This holds for the error cases too: with nothing installed no program is asked, so both
        // sides are empty.
        EXPECT_EQ(opened.empty() ? "" : opened.back(), expected);
    }
    wxSetEnv("PATH", path);
}

}  // namespace
