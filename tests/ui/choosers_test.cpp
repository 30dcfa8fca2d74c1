// The about box, help, and the output folder and font choosers.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fontdlg.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/app_settings.h"
#include "support/modal_hooks.h"
#include "support/window_test.h"
#include "ui/about_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;

namespace {

class Choosers : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow();
    }
    void Press(wxEventType type, int id)
    {
        wxCommandEvent event(type, id);
        m_frame->ProcessWindowEvent(event);
    }
};

TEST_F(Choosers, TheFolderChooserReplacesTheFolderOnlyOnOk)
{
    const wxString before = m_frame->m_outputText->GetValue();
    m_frame->m_chooseFolder = [](wxString&) { return false; };
    Press(wxEVT_BUTTON, ID_BROWSE_OUTPUT);
    EXPECT_EQ(m_frame->m_outputText->GetValue(), before);
    m_frame->m_chooseFolder = [](wxString& path) {
        path = "/chosen/folder";
        return true;
    };
    Press(wxEVT_BUTTON, ID_BROWSE_OUTPUT);
    EXPECT_EQ(m_frame->m_outputText->GetValue(), "/chosen/folder");
}

TEST_F(Choosers, TheFontChooserStartsFromTheCurrentChoiceAndTakesBothOnOk)
{
    const wxFont original = m_frame->m_watermarkFont;
    wxFont offered;
    wxColour offeredColour;
    wxTEST_DIALOG(
        Press(wxEVT_BUTTON, ID_FONT), testsupport::ExpectAndDo<wxFontDialog>([&](wxFontDialog* d) {
            offered = d->GetFontData().GetInitialFont();
            offeredColour = d->GetFontData().GetColour();
            d->GetFontData().SetChosenFont(wxFont(wxFontInfo(24).FaceName("DejaVu Serif")));
            d->GetFontData().SetColour(*wxRED);
            return wxID_CANCEL;
        }));
    EXPECT_EQ(offered, original);
    EXPECT_EQ(offeredColour, wxColour(0, 0, 0));
    EXPECT_EQ(m_frame->m_watermarkFont, original);
    EXPECT_EQ(m_frame->m_watermarkColour, wxColour(0, 0, 0));

    wxTEST_DIALOG(
        Press(wxEVT_BUTTON, ID_FONT), testsupport::ExpectAndDo<wxFontDialog>([&](wxFontDialog* d) {
            d->GetFontData().SetChosenFont(wxFont(wxFontInfo(24).FaceName("DejaVu Serif")));
            d->GetFontData().SetColour(*wxRED);
            return wxID_OK;
        }));
    EXPECT_EQ(m_frame->m_watermarkFont.GetPointSize(), 24);
    EXPECT_EQ(m_frame->m_watermarkFont.GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(m_frame->m_watermarkColour, *wxRED);
}

TEST_F(Choosers, TheAboutBoxShowsItsLinesInOrder)
{
    wxString title;
    std::vector<wxString> lines;
    wxTEST_DIALOG(Press(wxEVT_TOOL, ID_TOOL_ABOUT),
                  testsupport::ExpectAndDo<AboutDialog>([&](AboutDialog* d) {
                      title = d->GetTitle();
                      // Walk the dialog's controls in creation order.
                      std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
                          for (wxWindow* child : w->GetChildren()) {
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
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Nadu Image Rodivivaz 2.1.0");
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
    EXPECT_LT(description, website);
    EXPECT_LT(website, support);
    EXPECT_LT(support, licence);
    EXPECT_NE(lines[support].Find(" mailto:"), wxNOT_FOUND);
}

TEST_F(Choosers, HelpHandsTheHelpFileToTheDesktop)
{
    // A stand-in opener first on PATH records what it is asked to open.
    const fs::path bin = m_folder / "bin";
    fs::create_directories(bin);
    const fs::path log = m_folder / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$@\" >> " << log.string() << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    wxString path;
    wxGetEnv("PATH", &path);
    wxSetEnv("PATH", bin.string() + ":" + path);
    Press(wxEVT_TOOL, ID_TOOL_HELP);  // no help file here: no message either
    for (int i = 0; i < 400 && !fs::exists(log); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    wxSetEnv("PATH", path);
    std::ifstream in(log);
    std::string opened;
    std::getline(in, opened);
    EXPECT_EQ(opened, (m_folder / "ZezoVadozAvodovido.chm").string());
}

}  // namespace
