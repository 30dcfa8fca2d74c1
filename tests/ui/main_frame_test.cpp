// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as it opens: controls, initial values, the radio rules, the saved settings.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "app/app_settings.h"
#include "core/convert/convert_params.h"
#include "core/format_table.h"
#include "support/window_test.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace fs = std::filesystem;

namespace {

// Opens the real main window on the shared WindowTest fixture and compares what it shows with
// fixed expectations. A test may first write setting.ini, then calls OpenWindow, changes the pages
// through radio events or EditSettings, and reads the result back with GetTexts, Enabled or the
// controls themselves. The ini has to be written before the window opens, because the first values
// shown come from it. Tests that read the ini afterwards close the window and then delete the
// AppSettings instance, in that order, since the window hands its values over on closing and the
// instance writes them out.
class MainWindow : public testsupport::WindowTest {
protected:
    // Decided by the running test's name. rfind with position 0 can match only at the very start,
    // so "StartsWithoutItsPictures" gives 0 and the result is false, while a name like
    // "HasTheToolsAndTooltips" gives npos and the result is true. Renaming a test can therefore
    // change its setup.
    bool WithPictures() const override
    {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        return name.rfind("StartsWithout", 0) != 0;
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a following OpenWindow reads it. An earlier ini is replaced, not added to.
    void WriteIni(const std::string& text) { std::ofstream(m_folder / "setting.ini") << text; }

    // Shows the window and lets GTK give every control its place.
    MainFrame* OpenShownWindow()
    {
        MainFrame* f = OpenWindow();
        f->Show();
        // Sizes and positions settle through events that arrive after Show, so the queue is run
        // ten times over at least 50 ms. Tests that measure controls depend on this wait.
        for (int i = 0; i < 10; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        return f;
    }

    // Clicks a radio button: its event goes up from the button, through its page.
    void Select(int id)
    {
        // The cast gives null both for an id that is not in the window and for a control of
        // another kind, so the check below covers the two.
        auto* radio = dynamic_cast<wxRadioButton*>(m_frame->FindWindow(id));
        ASSERT_TRUE(radio);
        // SetValue sends no event of its own, which is why one is built by hand. The button is set
        // first so that a handler asking the buttons for their state finds the new choice.
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        event.SetInt(1);
        radio->HandleWindowEvent(event);
    }
    bool Enabled(SettingsField field) { return m_frame->GetSettings().IsFieldEnabled(field); }

    // The number is the page: 0 is General, 1 is Size and 2 is Watermark. The control is found by
    // its type on that page and not by an id, so placing another control of the same type there
    // can change which one these return.
    wxComboBox* FormatBox() const { return FindOnPage<wxComboBox>(0); }
    wxTextCtrl* OutputField() const { return FindOnPage<wxTextCtrl>(0); }
    wxTextCtrl* FactorField() const { return FindOnPage<wxTextCtrl>(1); }
    wxComboBox* AlignBox() const { return FindOnPage<wxComboBox>(2); }
};

TEST_F(MainWindow, OpensWithTheTitleSizeAndStartValues)
{
    // Only the folder and the format come from the ini. The other values expected below are the
    // ones the window starts with by itself.
    WriteIni("OUTPUT=/data/out\nFORMAT=png\n");
    MainFrame* f = OpenWindow();
    EXPECT_EQ(f->GetTitle(), "Nadu Image Rodivivaz 2.1");
    EXPECT_EQ(f->GetSize(), wxSize(620, 590));
    // A person may enlarge it: the list takes the room.
    EXPECT_TRUE(f->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(f->HasFlag(wxMAXIMIZE_BOX));

    const SettingsTexts shown = f->GetSettings().GetTexts();
    EXPECT_EQ(shown.outputFolder, "/data/out");
    ASSERT_TRUE(OutputField());
    // The folder is read-only here and is changed through the browse button or SetTexts.
    EXPECT_FALSE(OutputField()->IsEditable());
    EXPECT_EQ(shown.format, "png");
    EXPECT_EQ(shown.factor, "1");
    // The texts are compared as typed, not as numbers: an unset width is an empty string, while an
    // unset offset is "0".
    EXPECT_EQ(shown.width, "");
    EXPECT_EQ(shown.height, "");
    EXPECT_FALSE(shown.keepAspect);
    EXPECT_EQ(shown.x, "0");
    EXPECT_EQ(shown.y, "0");
    EXPECT_TRUE(shown.useFactor);
    EXPECT_TRUE(shown.textWatermark);
    EXPECT_EQ(shown.text, "");
    EXPECT_EQ(shown.imagePath, "");
    EXPECT_EQ(shown.align, ALIGN_TOP_LEFT);
    ASSERT_TRUE(AlignBox());
    // The page gives the alignment as a constant and the box shows it as a word. Checking both
    // holds the two together.
    EXPECT_EQ(AlignBox()->GetValue(), "TopLeft");
    EXPECT_EQ(shown.colour, wxColour(0, 0, 0));
    EXPECT_TRUE(shown.font.IsOk());

    const wxNotebook& pages = f->GetSettings();
    EXPECT_EQ(pages.GetParent()->GetParent(), f);  // on the window's one panel
    EXPECT_EQ(pages.GetPageCount(), 4u);
    EXPECT_EQ(pages.GetPageText(0), "General");
    // The leading space is part of the title, and the comparison is exact.
    EXPECT_EQ(pages.GetPageText(1), " Size");
    EXPECT_EQ(pages.GetPageText(2), "Watermark");
    EXPECT_EQ(pages.GetPageText(3), "Output");  // after the three, which stay as they were
    EXPECT_EQ(pages.GetSelection(), 0);
}

TEST_F(MainWindow, ListsTheFormatsAndAlignmentsInOrder)
{
    MainFrame* f = OpenWindow();
    // The registry's output words in its order (the format table's tests hold that order).
    ASSERT_TRUE(FormatBox());
    const wxArrayString formats = FormatBox()->GetStrings();
    const wxArrayString words = GetOutputFormatWords();
    // Copied into vectors so that one comparison covers number, order and spelling of the words.
    EXPECT_EQ(std::vector<wxString>(formats.begin(), formats.end()),
              std::vector<wxString>(words.begin(), words.end()));
    EXPECT_EQ(f->GetSettings().GetTexts().format, "jpg");  // the first run's default

    const std::vector<wxString> aligns = {"TopLeft", "TopRight", "BottomLeft", "BottomRight",
                                          "Center"};
    wxComboBox* alignBox = AlignBox();
    ASSERT_TRUE(alignBox);
    // Fatal on a mismatch, because the loop below indexes the box up to this count.
    ASSERT_EQ(alignBox->GetCount(), aligns.size());
    for (unsigned i = 0; i < aligns.size(); ++i) {
        EXPECT_EQ(alignBox->GetString(i), aligns[i]);
        // Each item's client data points to an int holding the item's own position, from 0 for
        // TopLeft to 4 for Center. It is read through the pointer, so those ints have to live as
        // long as the box uses them.
        EXPECT_EQ(*static_cast<int*>(alignBox->GetClientData(i)), int(i));
    }
}

TEST_F(MainWindow, SelectsAStoredFormatWhateverItsCaseAndNothingForAnUnknownWord)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"TGA", "tga"}, {"j2k", "j2k"}, {"heic", ""}, {"", ""}};
    // The cases share one test folder, so each writes its own ini and ends with no AppSettings
    // instance left over to carry values into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteIni(std::string("FORMAT=") + c.stored + "\n");
        AppSettings::DeleteInstance();
        MainFrame* f = OpenWindow();
        EXPECT_EQ(f->GetSettings().GetTexts().format, c.shown);
        CloseWindow();
        // Deleting the instance is what writes setting.ini, so it comes after the window has
        // closed and before the file is read.
        AppSettings::DeleteInstance();
        std::ifstream in(m_folder / "setting.ini");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The newline in the search text matters where nothing is shown: "FORMAT=\n" matches only
        // if the value is really empty. So a stored "heic" is written back as an empty value, and
        // "TGA" comes back as "tga".
        EXPECT_NE(text.find(std::string("FORMAT=") + c.shown + "\n"), std::string::npos) << text;
    }
}

TEST_F(MainWindow, RadioButtonsEnableTheirFieldsAndKeepTheirText)
{
    OpenWindow();
    // At the start the size factor and the text watermark are chosen, so the fields of the two
    // other choices are disabled.
    EXPECT_TRUE(Enabled(SettingsField::SizeFactor));
    EXPECT_FALSE(Enabled(SettingsField::Width));
    EXPECT_FALSE(Enabled(SettingsField::Height));
    EXPECT_FALSE(Enabled(SettingsField::KeepAspect));
    EXPECT_TRUE(Enabled(SettingsField::WatermarkText));
    EXPECT_TRUE(Enabled(SettingsField::Font));
    EXPECT_FALSE(Enabled(SettingsField::WatermarkImage));
    EXPECT_FALSE(Enabled(SettingsField::BrowseImage));

    // A value other than the start value "1", so that it can be recognised after its field has
    // been disabled and enabled again.
    EditSettings([](SettingsTexts& t) { t.factor = "2.5"; });
    Select(ID_WIDTH_HEIGHT);
    EXPECT_FALSE(Enabled(SettingsField::SizeFactor));
    EXPECT_TRUE(Enabled(SettingsField::Width));
    EXPECT_TRUE(Enabled(SettingsField::Height));
    EXPECT_TRUE(Enabled(SettingsField::KeepAspect));
    EXPECT_FALSE(m_frame->GetSettings().GetTexts().useFactor);
    Select(ID_SIZE_FACTOR);
    EXPECT_TRUE(Enabled(SettingsField::SizeFactor));
    EXPECT_FALSE(Enabled(SettingsField::Width));
    EXPECT_EQ(m_frame->GetSettings().GetTexts().factor, "2.5");

    Select(ID_WATERMARK_IMAGE);
    EXPECT_FALSE(Enabled(SettingsField::WatermarkText));
    EXPECT_FALSE(Enabled(SettingsField::Font));
    EXPECT_TRUE(Enabled(SettingsField::WatermarkImage));
    EXPECT_TRUE(Enabled(SettingsField::BrowseImage));
    // Alignment and preview serve both kinds of watermark, so they stay enabled whichever button
    // is chosen.
    EXPECT_TRUE(Enabled(SettingsField::Align));
    EXPECT_TRUE(Enabled(SettingsField::Preview));
    EXPECT_FALSE(m_frame->GetSettings().GetTexts().textWatermark);
    Select(ID_WATERMARK_TEXT);
    EXPECT_TRUE(Enabled(SettingsField::WatermarkText));
    EXPECT_FALSE(Enabled(SettingsField::BrowseImage));
}

TEST_F(MainWindow, SettingTheTextsEnablesTheFieldsAsTheRadioButtonsWould)
{
    OpenWindow();
    // No radio event is sent by the test here: setting the flags through the texts has to bring
    // the enabling along.
    EditSettings([](SettingsTexts& t) {
        t.useFactor = false;
        t.textWatermark = false;
    });
    EXPECT_FALSE(Enabled(SettingsField::SizeFactor));
    EXPECT_TRUE(Enabled(SettingsField::Width));
    EXPECT_TRUE(Enabled(SettingsField::Height));
    EXPECT_TRUE(Enabled(SettingsField::KeepAspect));
    EXPECT_FALSE(Enabled(SettingsField::WatermarkText));
    EXPECT_FALSE(Enabled(SettingsField::Font));
    EXPECT_TRUE(Enabled(SettingsField::WatermarkImage));
    EXPECT_TRUE(Enabled(SettingsField::BrowseImage));
    // Back again, since a panel that only ever disabled fields would pass the first half.
    EditSettings([](SettingsTexts& t) {
        t.useFactor = true;
        t.textWatermark = true;
    });
    EXPECT_TRUE(Enabled(SettingsField::SizeFactor));
    EXPECT_FALSE(Enabled(SettingsField::Width));
    EXPECT_TRUE(Enabled(SettingsField::WatermarkText));
    EXPECT_FALSE(Enabled(SettingsField::WatermarkImage));
    // The rest follow no radio button.
    for (SettingsField always :
         {SettingsField::Format, SettingsField::OutputFolder, SettingsField::BrowseOutput,
          SettingsField::Align, SettingsField::OffsetX, SettingsField::OffsetY,
          SettingsField::Preview})
        EXPECT_TRUE(Enabled(always));
}

TEST_F(MainWindow, ThePagesShowWhatIsSetOnThem)
{
    OpenWindow();
    // The factor and the watermark text belong to choices that are switched off here, as useFactor
    // and textWatermark are false. Their fields are disabled, yet their values must still come
    // back unchanged.
    SettingsTexts set;
    set.format = "webp";
    set.outputFolder = "/data/out";
    set.useFactor = false;
    set.factor = "2";
    set.width = "640";
    set.height = "480";
    set.keepAspect = true;
    set.textWatermark = false;
    set.text = "(c) Nadu";
    set.imagePath = "/data/mark.png";
    set.align = ALIGN_BOTTOM_RIGHT;
    set.x = "-5";
    set.y = "7";
    set.font = wxFont(wxFontInfo(24).FaceName("DejaVu Serif"));
    set.colour = wxColour(10, 20, 30);
    m_frame->GetSettings().SetTexts(set);
    const SettingsTexts shown = m_frame->GetSettings().GetTexts();
    EXPECT_EQ(shown.format, set.format);
    EXPECT_EQ(shown.outputFolder, set.outputFolder);
    EXPECT_EQ(shown.useFactor, set.useFactor);
    EXPECT_EQ(shown.factor, set.factor);
    EXPECT_EQ(shown.width, set.width);
    EXPECT_EQ(shown.height, set.height);
    EXPECT_EQ(shown.keepAspect, set.keepAspect);
    EXPECT_EQ(shown.textWatermark, set.textWatermark);
    EXPECT_EQ(shown.text, set.text);
    EXPECT_EQ(shown.imagePath, set.imagePath);
    EXPECT_EQ(shown.align, set.align);
    // GetTexts alone could return a remembered constant; this looks at the word the box displays.
    EXPECT_EQ(AlignBox()->GetValue(), "BottomRight");
    EXPECT_EQ(shown.x, set.x);
    EXPECT_EQ(shown.y, set.y);
    EXPECT_EQ(shown.font, set.font);
    EXPECT_EQ(shown.colour, set.colour);
    // The tooltip has to follow a folder set through SetTexts as well as one picked with the
    // browse button.
    EXPECT_EQ(OutputField()->GetToolTipText(), "/data/out");

    // The format box, read-only, takes a word in any case and shows none for one it lacks.
    EditSettings([](SettingsTexts& t) { t.format = "PNG"; });
    EXPECT_EQ(m_frame->GetSettings().GetTexts().format, "png");
    // "png" is selected at this point, so the empty result shows that an unknown word clears the
    // selection and does not leave the old one standing.
    EditSettings([](SettingsTexts& t) { t.format = "heic"; });
    EXPECT_EQ(m_frame->GetSettings().GetTexts().format, "");
}

TEST_F(MainWindow, TheSizeFactorTakesAtMostEightCharacters)
{
    OpenWindow();
    wxTextCtrl* factor = FactorField();
    ASSERT_TRUE(factor);
    // The start value "1" would otherwise take up one of the eight places.
    factor->SetValue("");
    for (char c : std::string("0.1234567890"))  // typed one key at a time
        factor->WriteText(wxString(c));
    // Twelve characters were typed. The first eight, "0." and the digits 1 to 6, are kept and the
    // last four are dropped.
    EXPECT_EQ(m_frame->GetSettings().GetTexts().factor, "0.123456");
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
        const wxToolBarToolBase* tool = f->GetToolBar()->FindById(t.id);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->GetLabel(), t.label);
        EXPECT_EQ(tool->GetShortHelp(), t.tip);
    }
    const auto* start = dynamic_cast<wxBitmapButton*>(StartButton());
    ASSERT_TRUE(start);
    EXPECT_EQ(start->GetParent()->GetParent(), f);
    EXPECT_EQ(start->GetToolTipText(), "Start Converting");
    // The drop target belongs to the frame itself, not to the grid or a page.
    EXPECT_NE(f->GetDropTarget(), nullptr);
}

TEST_F(MainWindow, ThumbnailsAre115PixelsApartInRows)
{
    MainFrame* f = OpenWindow();
    f->Show();
    wxBitmap thumb(100, 80, 24);
    ThumbGrid& grid = f->GetGrid();
    // The images go in before the items, because the last argument of InsertItem is an index into
    // this image list: item 3 uses image 3.
    for (int i = 0; i < 8; ++i)
        grid.GetImageList()->Add(thumb);
    for (int i = 0; i < 8; ++i)
        grid.InsertItem(i, wxString::Format("img%d.jpg", i), i);
    wxYield();
    // With four or more columns, items 0 and 1 are sure to share a row, which the distance below
    // relies on.
    ASSERT_GE(grid.GetColumnCount(), 4);
    wxRect first, second;
    ASSERT_TRUE(grid.GetItemRect(0, first));
    ASSERT_TRUE(grid.GetItemRect(1, second));
    // The thumbnails are 100 pixels wide, so a step of 115 leaves 15 between neighbours.
    EXPECT_EQ(second.x - first.x, 115);
    EXPECT_EQ(second.y, first.y);
}

TEST_F(MainWindow, ClosingSavesTheFolderAndFormat)
{
    // Both values differ from the ones set below, so an ini left untouched by the closing window
    // would be noticed.
    WriteIni("OUTPUT=/before\nFORMAT=bmp\n");
    OpenWindow();
    EditSettings([](SettingsTexts& t) {
        t.outputFolder = "/after";
        // Word 5 of the output formats is "tga", as the expected text shows. Reordering the
        // formats breaks this test too.
        t.format = GetOutputFormatWords()[5];
    });
    CloseWindow();
    AppSettings::DeleteInstance();
    std::ifstream in(m_folder / "setting.ini");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The whole text is compared: choices left at their defaults must add no lines.
    EXPECT_EQ(text, "OUTPUT=/after\nFORMAT=tga\n");
}

TEST_F(MainWindow, ShowsEveryAlignmentWordAndBothLinksWhole)
{
    MainFrame* f = OpenShownWindow();
    // The Watermark page has to be the one showing, and the events handled, before its controls
    // are measured.
    f->GetSettings().SetSelection(2);
    wxYield();
    wxComboBox* alignBox = AlignBox();
    ASSERT_TRUE(alignBox);
    const int boxWidth = alignBox->GetSize().x;
    // GetSizeFromText gives the size the whole control needs for a text, its border and arrow
    // included, so it can be compared with the box's own width directly.
    for (const wxString& word : alignBox->GetStrings())
        EXPECT_LE(alignBox->GetSizeFromText(word).x, boxWidth) << word;
    // The whole last row stays on its page.
    const wxWindow* preview = f->FindWindow(ID_PREVIEW);
    ASSERT_TRUE(preview);
    // A control's rectangle is in its parent's coordinates. Only because the page is the parent
    // may the rectangle be compared with the page's client size.
    EXPECT_EQ(preview->GetParent(), f->GetSettings().GetPage(2));
    EXPECT_LE(preview->GetRect().GetRight(), f->GetSettings().GetPage(2)->GetClientSize().x);

    std::vector<wxHyperlinkCtrl*> links;
    wxWindow* area = nullptr;
    // The links sit one level down, in a window that is itself a child of the tool bar. The loop
    // keeps that window as the area, and the count of two checked after it also guarantees that
    // the area is not null.
    for (wxWindow* child : f->GetToolBar()->GetChildren())
        for (wxWindow* inner : child->GetChildren())
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(inner)) {
                links.push_back(link);
                area = child;
            }
    ASSERT_EQ(links.size(), 2u);
    for (const wxHyperlinkCtrl* link : links) {
        SCOPED_TRACE(link->GetLabel());
        const wxRect r = link->GetRect();
        EXPECT_GE(r.height, link->GetBestSize().y);
        EXPECT_GE(r.width, link->GetBestSize().x);
        // GetBottom and GetRight name the last pixel inside the rectangle, hence the strict
        // comparison: in an area 40 pixels high the last row is 39.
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
    // 139 characters, meant to be wider than the field so that it has to scroll.
    const wxString path = "/" + wxString('d', 120) + "/the-output-folder";
    // Stands in for the folder dialog, which would wait for a person. Returning true means that a
    // folder was chosen.
    f->m_chooseFolder = [&](wxString& chosen) {
        chosen = path;
        return true;
    };
    wxCommandEvent click(wxEVT_BUTTON, ID_BROWSE_OUTPUT);
    f->ProcessWindowEvent(click);
    // The field scrolls while events are handled, so the offset is read only after this.
    wxYield();
    wxTextCtrl* output = OutputField();
    ASSERT_TRUE(output);
    EXPECT_EQ(f->GetSettings().GetTexts().outputFolder, path);
    EXPECT_EQ(output->GetToolTipText(), path);
    // GTK's entry says how far its text is scrolled to the left.
    using GetProperty = void (*)(void*, const char*, ...);
    // Looks the function up among the libraries already loaded in the process, so the test needs
    // no GLib header.
    const auto getProperty = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "g_object_get"));
    ASSERT_TRUE(getProperty);
    int offset = 0;
    // The arguments are pairs of a property name and an address, ended by a null pointer. Without
    // that null the call would read on past its arguments.
    getProperty(output->GetHandle(), "scroll-offset", &offset, nullptr);
    EXPECT_GT(offset, 0);
    // What is scrolled off on the left plus what is visible must reach the text's full width. For
    // a text of 1000 pixels in a field of 200, the offset has to be at least 800.
    EXPECT_GE(offset + output->GetClientSize().x, output->GetTextExtent(path).x);
}

TEST_F(MainWindow, StartsWithoutItsPictures)
{
    // The test folder has no skins/: every picture is missing and the toolkit logs it.
    MainFrame* f = OpenWindow();
    // Missing pictures may cost the tools their images but not their place: the tool and the start
    // button must still exist.
    EXPECT_TRUE(f->GetToolBar()->FindById(ID_TOOL_ADD));
    EXPECT_TRUE(StartButton());
}

}  // namespace
