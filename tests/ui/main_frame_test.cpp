// The main window as it opens: controls, initial values, the radio rules, the saved settings.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "app/app_settings.h"
#include "core/format_table.h"
#include "support/window_test.h"
#include "ui/ids.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;

namespace {

// The fixture opens the real main window over a folder of its own, and each test reads the frame's
// controls directly. The order matters: a stored setting has to be written before the window
// opens, and the saved file is read back only after the window is closed and the settings instance
// deleted. Tests that measure positions on screen need the window shown and its pending events
// handled first.
class MainWindow : public testsupport::WindowTest {
protected:
    // The answer depends on the name of the running test: rfind with position 0 matches only at
    // the start, so "StartsWithoutItsPictures" gives 0 and returns false, while
    // "HasTheToolsAndTooltips" gives npos and returns true. Renaming a test can therefore change
    // its setup. It needs a test to be running, as current_test_info() is null otherwise.
    bool WithPictures() const override
    {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        return name.rfind("StartsWithout", 0) != 0;
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next line of the test runs.
    void WriteIni(const std::string& text) { std::ofstream(m_folder / "setting.ini") << text; }

    // Shows the window and lets GTK give every control its place.
    MainFrame* OpenShownWindow()
    {
        MainFrame* f = OpenWindow();
        f->Show();
        // Layout arrives through several rounds of events, so one yield may leave controls without
        // their final size. The ten pauses take at least 50 ms.
        for (int i = 0; i < 10; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        return f;
    }

    // Setting a radio button from code sends no event, so the frame would not update the dependent
    // fields. The event a click would cause is built here and handled before the call returns. The
    // window must already be open, since it goes through m_frame.
    void Select(wxRadioButton* radio)
    {
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
        event.SetEventObject(radio);
        event.SetInt(1);
        m_frame->ProcessWindowEvent(event);
    }
};

TEST_F(MainWindow, OpensWithTheTitleSizeAndStartValues)
{
    WriteIni("OUTPUT=/data/out\nFORMAT=png\n");
    MainFrame* f = OpenWindow();
    EXPECT_EQ(f->GetTitle(), "Nadu Image Rodivivaz 2.1");
    EXPECT_EQ(f->GetSize(), wxSize(620, 590));
    EXPECT_FALSE(f->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(f->HasFlag(wxMAXIMIZE_BOX));

    EXPECT_EQ(f->m_outputText->GetValue(), "/data/out");
    EXPECT_FALSE(f->m_outputText->IsEditable());
    EXPECT_EQ(f->m_formatCombo->GetValue(), "png");
    EXPECT_EQ(f->m_sizeFactorText->GetValue(), "1");
    EXPECT_EQ(f->m_xText->GetValue(), "0");
    EXPECT_EQ(f->m_yText->GetValue(), "0");
    EXPECT_TRUE(f->m_sizeFactorRadio->GetValue());
    EXPECT_TRUE(f->m_textRadio->GetValue());
    EXPECT_EQ(f->m_alignCombo->GetValue(), "TopLeft");
    EXPECT_EQ(f->m_watermarkColour, wxColour(0, 0, 0));
    EXPECT_TRUE(f->m_watermarkFont.IsOk());

    EXPECT_EQ(f->m_notebook->GetPageCount(), 3u);
    EXPECT_EQ(f->m_notebook->GetPageText(0), "General");
    EXPECT_EQ(f->m_notebook->GetPageText(1), " Size");
    EXPECT_EQ(f->m_notebook->GetPageText(2), "Watermark");
    EXPECT_EQ(f->m_notebook->GetSelection(), 0);
}

TEST_F(MainWindow, ListsTheFormatsAndAlignmentsInOrder)
{
    MainFrame* f = OpenWindow();
    // The registry's output words in its order (the format table's tests hold that order).
    const wxArrayString formats = f->m_formatCombo->GetStrings();
    const wxArrayString words = GetOutputFormatWords();
    EXPECT_EQ(std::vector<wxString>(formats.begin(), formats.end()),
              std::vector<wxString>(words.begin(), words.end()));
    // Holds because this test writes no settings before opening the window.
    EXPECT_EQ(f->m_formatCombo->GetValue(), "jpg");  // the first run's default

    const std::vector<wxString> aligns = {"TopLeft", "TopRight", "BottomLeft", "BottomRight",
                                          "Center"};
    // Stops the test on a wrong count, since the loop asks the combo for every index.
    ASSERT_EQ(f->m_alignCombo->GetCount(), aligns.size());
    for (unsigned i = 0; i < aligns.size(); ++i) {
        EXPECT_EQ(f->m_alignCombo->GetString(i), aligns[i]);
        // Each entry carries a pointer to an int equal to its position: "BottomLeft", at index 2,
        // must point to 2.
        EXPECT_EQ(*static_cast<int*>(f->m_alignCombo->GetClientData(i)), int(i));
    }
}

TEST_F(MainWindow, SelectsAStoredFormatWhateverItsCaseAndNothingForAnUnknownWord)
{
    // The shown word is also what must be saved: "TGA" comes back as "tga", and "gif" selects
    // nothing and is stored as an empty value.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"TGA", "tga"}, {"j2k", "j2k"}, {"gif", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteIni(std::string("FORMAT=") + c.stored + "\n");
        // Drops settings held in memory, so that this round's file decides what the window shows.
        AppSettings::DeleteInstance();
        MainFrame* f = OpenWindow();
        EXPECT_EQ(f->m_formatCombo->GetValue(), c.shown);
        CloseWindow();
        AppSettings::DeleteInstance();
        std::ifstream in(m_folder / "setting.ini");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The line break is part of the search. Without it the empty word would look for "FORMAT="
        // alone and also match "FORMAT=gif".
        EXPECT_NE(text.find(std::string("FORMAT=") + c.shown + "\n"), std::string::npos) << text;
    }
}

TEST_F(MainWindow, RadioButtonsEnableTheirFieldsAndKeepTheirText)
{
    MainFrame* f = OpenWindow();
    EXPECT_TRUE(f->m_sizeFactorText->IsEnabled());
    EXPECT_FALSE(f->m_widthText->IsEnabled());
    EXPECT_FALSE(f->m_heightText->IsEnabled());
    EXPECT_FALSE(f->m_keepAspectCheck->IsEnabled());
    EXPECT_TRUE(f->m_watermarkText->IsEnabled());
    EXPECT_TRUE(f->m_fontButton->IsEnabled());
    EXPECT_FALSE(f->m_watermarkImageText->IsEnabled());
    EXPECT_FALSE(f->m_browseImageButton->IsEnabled());

    // A value other than the initial "1", so the check after switching away and back can tell kept
    // text from reset text.
    f->m_sizeFactorText->SetValue("2.5");
    Select(f->m_widthHeightRadio);
    EXPECT_FALSE(f->m_sizeFactorText->IsEnabled());
    EXPECT_TRUE(f->m_widthText->IsEnabled());
    EXPECT_TRUE(f->m_heightText->IsEnabled());
    EXPECT_TRUE(f->m_keepAspectCheck->IsEnabled());
    Select(f->m_sizeFactorRadio);
    EXPECT_TRUE(f->m_sizeFactorText->IsEnabled());
    EXPECT_FALSE(f->m_widthText->IsEnabled());
    EXPECT_EQ(f->m_sizeFactorText->GetValue(), "2.5");

    Select(f->m_imageRadio);
    EXPECT_FALSE(f->m_watermarkText->IsEnabled());
    EXPECT_FALSE(f->m_fontButton->IsEnabled());
    EXPECT_TRUE(f->m_watermarkImageText->IsEnabled());
    EXPECT_TRUE(f->m_browseImageButton->IsEnabled());
    // Alignment and preview serve both kinds of watermark, so they stay enabled when the image is
    // chosen.
    EXPECT_TRUE(f->m_alignCombo->IsEnabled());
    EXPECT_TRUE(f->m_previewButton->IsEnabled());
    Select(f->m_textRadio);
    EXPECT_TRUE(f->m_watermarkText->IsEnabled());
    EXPECT_FALSE(f->m_browseImageButton->IsEnabled());
}

TEST_F(MainWindow, TheSizeFactorTakesAtMostEightCharacters)
{
    MainFrame* f = OpenWindow();
    f->m_sizeFactorText->SetValue("");
    // Twelve characters are offered; the first eight, "0.123456", stay and the last four are
    // refused.
    for (char c : std::string("0.1234567890"))  // typed one key at a time
        f->m_sizeFactorText->WriteText(wxString(c));
    EXPECT_EQ(f->m_sizeFactorText->GetValue(), "0.123456");
}

TEST_F(MainWindow, HasTheToolsAndTooltips)
{
    MainFrame* f = OpenWindow();
    const struct {
        int id;
        const char* label;
        const char* tip;
    } tools[] = {
        {ID_TOOL_ADD, "Add", "Add image files to converting"},
        {ID_TOOL_REMOVE, "Remove", "Remove image from Converting list"},
        {ID_TOOL_CLEAR, "Clear", "Clear converting list"},
        {ID_TOOL_HELP, "Help", "View Help Topic"},
        {ID_TOOL_ABOUT, "About", "About Us"},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.label);
        const wxToolBarToolBase* tool = f->m_toolBar->FindById(t.id);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->GetLabel(), t.label);
        EXPECT_EQ(tool->GetShortHelp(), t.tip);
    }
    EXPECT_EQ(f->m_startButton->GetId(), ID_START);
    EXPECT_EQ(f->m_startButton->GetToolTipText(), "Start Converting");
    EXPECT_NE(f->GetDropTarget(), nullptr);
}

TEST_F(MainWindow, ThumbnailsAre115PixelsApartInRows)
{
    MainFrame* f = OpenWindow();
    f->Show();
    wxBitmap thumb(100, 80, 24);
    // The pictures go in before the items, because each item refers to its picture by index.
    for (int i = 0; i < 8; ++i)
        f->m_thumbImages->Add(thumb);
    for (int i = 0; i < 8; ++i)
        f->m_listCtrl->InsertItem(i, wxString::Format("img%d.jpg", i), i);
    wxYield();
    ASSERT_GE(f->m_listCtrl->GetColumnCount(), 4);
    wxRect first, second;
    ASSERT_TRUE(f->m_listCtrl->GetItemRect(0, first));
    ASSERT_TRUE(f->m_listCtrl->GetItemRect(1, second));
    // This is the distance between left edges, not the gap: a 100 pixel thumbnail leaves 15 pixels
    // over.
    EXPECT_EQ(second.x - first.x, 115);
    EXPECT_EQ(second.y, first.y);
}

TEST_F(MainWindow, ClosingSavesTheFolderAndFormat)
{
    WriteIni("OUTPUT=/before\nFORMAT=bmp\n");
    MainFrame* f = OpenWindow();
    f->m_outputText->SetValue("/after");
    // Index 5 has to be "tga" for the final comparison, so reordering the output formats breaks
    // this test too.
    f->m_formatCombo->SetSelection(5);
    CloseWindow();
    AppSettings::DeleteInstance();
    std::ifstream in(m_folder / "setting.ini");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Compares the whole file, so an additional key or a different order of lines fails as well.
    EXPECT_EQ(text, "OUTPUT=/after\nFORMAT=tga\n");
}

TEST_F(MainWindow, ShowsEveryAlignmentWordAndBothLinksWhole)
{
    MainFrame* f = OpenShownWindow();
    // The alignment box and preview button are on the third page, which must be the current one
    // before they are measured.
    f->m_notebook->SetSelection(2);
    wxYield();
    const int boxWidth = f->m_alignCombo->GetSize().x;
    // Asks how wide the box would have to be for each word, so a longer word fails here instead of
    // being cut off.
    for (const wxString& word : f->m_alignCombo->GetStrings())
        EXPECT_LE(f->m_alignCombo->GetSizeFromText(word).x, boxWidth) << word;
    // The whole last row stays on its page.
    EXPECT_LE(f->m_previewButton->GetRect().GetRight(), f->m_watermarkPage->GetClientSize().x);

    std::vector<wxHyperlinkCtrl*> links;
    wxWindow* area = nullptr;
    // The links sit two levels below the tool bar, inside a child window that is remembered as the
    // area to measure against.
    for (wxWindow* child : f->m_toolBar->GetChildren())
        for (wxWindow* inner : child->GetChildren())
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(inner)) {
                links.push_back(link);
                area = child;
            }
    // Guards the indexing below and also the use of area, which is still null when no link was
    // found.
    ASSERT_EQ(links.size(), 2u);
    for (const wxHyperlinkCtrl* link : links) {
        SCOPED_TRACE(link->GetLabel());
        const wxRect r = link->GetRect();
        EXPECT_GE(r.height, link->GetBestSize().y);
        EXPECT_GE(r.width, link->GetBestSize().x);
        // GetBottom() is the last row inside the rectangle, so it must be strictly less than the
        // height.
        EXPECT_LT(r.GetBottom(), area->GetClientSize().y);
        EXPECT_LT(r.GetRight(), area->GetClientSize().x);
    }
    EXPECT_LT(links[0]->GetRect().GetBottom(), links[1]->GetRect().GetTop());
    // The tool bar gives the area all the height it asks for.
    EXPECT_GE(area->GetSize().y, area->GetMinSize().y);
}

TEST_F(MainWindow, TheOutputFolderShowsTheEndOfALongPathAndAllOfItAsTooltip)
{
    MainFrame* f = OpenShownWindow();
    const wxString path = "/" + wxString('d', 120) + "/the-output-folder";
    // Stands in for the folder dialog, which would block the test. Returning true means a folder
    // was chosen. The path is captured by reference and outlives the click below.
    f->m_chooseFolder = [&](wxString& chosen) {
        chosen = path;
        return true;
    };
    wxCommandEvent click(wxEVT_BUTTON, ID_BROWSE_OUTPUT);
    f->ProcessWindowEvent(click);
    wxYield();
    EXPECT_EQ(f->m_outputText->GetValue(), path);
    EXPECT_EQ(f->m_outputText->GetToolTipText(), path);
    // GTK's entry says how far its text is scrolled to the left.
    using GetProperty = void (*)(void*, const char*, ...);
    // Finds the function among the libraries already loaded, so the test needs no GLib headers.
    // The argument list is variable and must end with a null pointer.
    const auto getProperty = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "g_object_get"));
    ASSERT_TRUE(getProperty);
    int offset = 0;
    getProperty(f->m_outputText->GetHandle(), "scroll-offset", &offset, nullptr);
    EXPECT_GT(offset, 0);
    // The hidden part on the left plus the visible width must reach the end of the text: with 900
    // pixels of text in a 300 pixel field, the offset has to be at least 600.
    EXPECT_GE(offset + f->m_outputText->GetClientSize().x, f->m_outputText->GetTextExtent(path).x);
}

TEST_F(MainWindow, StartsWithoutItsPictures)
{
    // The test folder has no skins/: every picture is missing and the toolkit logs it.
    MainFrame* f = OpenWindow();
    // Missing pictures must not cost the window its controls: the tool and the start button are
    // still created.
    EXPECT_TRUE(f->m_toolBar->FindById(ID_TOOL_ADD));
    EXPECT_TRUE(f->m_startButton);
}

}  // namespace
