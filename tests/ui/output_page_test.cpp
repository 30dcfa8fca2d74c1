// SPDX-License-Identifier: GPL-3.0-or-later
// The Output page: its defaults (the run the window always made), each control on its way into
// the conversion settings, refused templates, the name it shows under the template, its size
// beside the other pages, and the choices kept from one window to the next.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/app_settings.h"
#include "core/convert/convert_params.h"
#include "core/item_list.h"
#include "support/modal_hooks.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace {

// Drives the controls of the Output page and checks what ReadParams makes of them, what GetTexts
// reports and what the name line under the template says. The fixture opens a window on an empty
// list for each test; AddEntries and ClickRow then fill that list and move its selection, because
// the name line follows both. The number is the page's index, and since the page comes last it
// also serves as the count of the pages before it.
constexpr size_t kOutputPage = 3;

// The list is a member here and the window comes from the base class, so the window is closed in
// TearDown, while the list still exists. One test has closed its window by then, so closing has to
// work with none open.
class OutputPage : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow()->SetModel(&m_model);
    }
    void TearDown() override
    {
        CloseWindow();  // before the model it observes
        WindowTest::TearDown();
    }

    // The second number counts controls of the same type on the page, from 0. Inserting another
    // choice, check box or text field ahead of these shifts what they return.
    wxChoice* MetadataBox() const { return FindOnPage<wxChoice>(kOutputPage, 0); }
    wxChoice* ExistingBox() const { return FindOnPage<wxChoice>(kOutputPage, 1); }
    wxCheckBox* SrgbCheck() const { return FindOnPage<wxCheckBox>(kOutputPage, 0); }
    wxCheckBox* DatesCheck() const { return FindOnPage<wxCheckBox>(kOutputPage, 1); }
    wxTextCtrl* NamesField() const { return FindOnPage<wxTextCtrl>(kOutputPage, 0); }
    wxString NameLine() const { return m_frame->GetSettings().GetNameLine(); }

    // Entries straight into the list, as finished thumbnails would be.
    void AddEntries(const std::vector<wxString>& names)
    {
        // Starts from the entries already in the list, because OnListChanged is given the whole
        // list and not only what was added.
        std::vector<CItem*> items = m_model.GetItems();
        for (const wxString& name : names) {
            auto* item = new CItem;
            item->m_path = "/data/in/" + name;
            item->m_name = name;
            item->m_thumb = wxBitmap(100, 80, 24);
            m_model.AddItem(item);
            items.push_back(item);
        }
        m_frame->OnListChanged(items);
    }
    // A click on the list row, as the mouse gives it; the name line follows once the grid has
    // moved its selection.
    void ClickRow(long row)
    {
        ThumbGrid& grid = m_frame->GetGrid();
        wxRect cell;
        // The grid gives a rectangle only for a row it has, so the entries must have been added
        // first.
        ASSERT_TRUE(grid.GetItemRect(row, cell));
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        // Half the cell's width across and 20 pixels below its top, which lands inside the cell
        // and off its edges.
        click.SetPosition(cell.GetTopLeft() + wxPoint(cell.width / 2, 20));
        click.SetEventObject(&grid);
        grid.ProcessWindowEvent(click);
        // Runs what the click has queued, so the caller can read the name line at once.
        wxTheApp->ProcessPendingEvents();
    }
    void Type(const wxString& names) { NamesField()->SetValue(names); }  // sends its text event

    CItemList m_model;
};

TEST_F(OutputPage, ComesAfterTheThreePagesAndItsDefaultsGiveTheRunTheWindowAlwaysMade)
{
    const SettingsPanel& pages = m_frame->GetSettings();
    ASSERT_EQ(pages.GetPageCount(), 4u);
    EXPECT_EQ(pages.GetPageText(kOutputPage), "Output");
    ASSERT_TRUE(MetadataBox() && ExistingBox() && SrgbCheck() && DatesCheck() && NamesField());
    EXPECT_EQ(MetadataBox()->GetStringSelection(), "Keep all");
    EXPECT_EQ(ExistingBox()->GetStringSelection(), "Replace it");
    EXPECT_EQ(SrgbCheck()->GetLabel(), "Convert colours to sRGB");
    EXPECT_FALSE(SrgbCheck()->GetValue());
    EXPECT_EQ(DatesCheck()->GetLabel(), "Keep the source's dates");
    EXPECT_FALSE(DatesCheck()->GetValue());
    EXPECT_EQ(NamesField()->GetValue(), "{name}");
    const wxArrayString metadata = MetadataBox()->GetStrings();
    EXPECT_EQ(std::vector<wxString>(metadata.begin(), metadata.end()),
              (std::vector<wxString>{"Keep all", "Remove personal data", "Remove all"}));
    // The order matters beyond the looks: the next test picks these items by index, 0 for
    // numbering, 1 for skipping, 2 for replacing and 3 for asking.
    const wxArrayString existing = ExistingBox()->GetStrings();
    EXPECT_EQ(std::vector<wxString>(existing.begin(), existing.end()),
              (std::vector<wxString>{"Number the new file", "Skip it", "Replace it", "Ask"}));
    EXPECT_TRUE(pages.GetTexts().output == OutputChoices());

    ConvertParams params;
    ASSERT_OK(pages.ReadParams(params));
    const ConvertParams before;  // what the window read before it had the page
    EXPECT_EQ(params.m_metadata, MetadataChoice::KeepAll);
    EXPECT_FALSE(params.m_toSrgb);
    // The template "{name}" alone is read as no template at all, so the list of pieces stays
    // empty.
    EXPECT_TRUE(params.m_names.pieces.empty());
    EXPECT_EQ(params.m_overwrite, Overwrite::Always);
    EXPECT_FALSE(params.m_keepDates);
    EXPECT_EQ(params.m_overwrite, before.m_overwrite);
    EXPECT_EQ(params.m_metadata, before.m_metadata);
}

TEST_F(OutputPage, EachControlReachesTheConversionSettings)
{
    using Field = NameTemplate::Field;
    // Each case moves one control away from the defaults 0, false, "{name}", 2 and false, so a
    // failing case names the control at fault.
    const struct {
        const char* what;
        int metadata;  // the boxes' items
        bool srgb;
        const char* names;
        int existing;
        bool dates;
        MetadataChoice wantMetadata;
        std::vector<Field> wantPieces;
        Overwrite wantExisting;
    } cases[] = {
        {"remove personal data",
         1,
         false,
         "{name}",
         2,
         false,
         MetadataChoice::RemovePersonal,
         {},
         Overwrite::Always},
        {"remove all",
         2,
         false,
         "{name}",
         2,
         false,
         MetadataChoice::RemoveAll,
         {},
         Overwrite::Always},
        {"sRGB", 0, true, "{name}", 2, false, MetadataChoice::KeepAll, {}, Overwrite::Always},
        {"a template",
         0,
         false,
         "{n:3}_{name}",
         2,
         false,
         MetadataChoice::KeepAll,
         {Field::Number, Field::Text, Field::Name},
         Overwrite::Always},
        {"an empty template is the default",
         0,
         false,
         "",
         2,
         false,
         MetadataChoice::KeepAll,
         {},
         Overwrite::Always},
        {"number", 0, false, "{name}", 0, false, MetadataChoice::KeepAll, {}, Overwrite::Rename},
        {"skip", 0, false, "{name}", 1, false, MetadataChoice::KeepAll, {}, Overwrite::Never},
        {"ask", 0, false, "{name}", 3, false, MetadataChoice::KeepAll, {}, Overwrite::Ask},
        {"dates", 0, false, "{name}", 2, true, MetadataChoice::KeepAll, {}, Overwrite::Always},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All five controls are set in every case, so nothing carries over. Setting a choice or a
        // check box from code sends no event, which means that ReadParams has to take the state
        // from the controls themselves.
        MetadataBox()->SetSelection(c.metadata);
        SrgbCheck()->SetValue(c.srgb);
        Type(c.names);
        ExistingBox()->SetSelection(c.existing);
        DatesCheck()->SetValue(c.dates);
        ConvertParams params;
        ASSERT_OK(m_frame->GetSettings().ReadParams(params));
        EXPECT_EQ(params.m_metadata, c.wantMetadata);
        EXPECT_EQ(params.m_toSrgb, c.srgb);
        // Only the kinds of the pieces are compared. "{n:3}_{name}" falls into three: Number for
        // {n:3}, Text for the underscore and Name.
        std::vector<Field> pieces;
        for (const NameTemplate::Piece& piece : params.m_names.pieces)
            pieces.push_back(piece.field);
        EXPECT_EQ(pieces, c.wantPieces);
        EXPECT_EQ(params.m_overwrite, c.wantExisting);
        EXPECT_EQ(params.m_keepDates, c.dates);
        // What the page shows says the same.
        const OutputChoices shown = m_frame->GetSettings().GetTexts().output;
        EXPECT_EQ(shown.metadata, c.wantMetadata);
        EXPECT_EQ(shown.existing, c.wantExisting);
        // The page keeps what was typed: an empty template stays empty here, although it converts
        // like "{name}".
        EXPECT_EQ(shown.names, c.names);
    }
}

TEST_F(OutputPage, SetTextsShowsTheChoicesOnTheControls)
{
    // Five choices that all differ from the defaults, so a control that SetTexts passed over would
    // still show its old value.
    OutputChoices choices;
    choices.metadata = MetadataChoice::RemovePersonal;
    choices.toSrgb = true;
    choices.names = "{date}_{n}";
    choices.existing = Overwrite::Ask;
    choices.keepDates = true;
    EditSettings([&](SettingsTexts& t) { t.output = choices; });
    EXPECT_EQ(MetadataBox()->GetStringSelection(), "Remove personal data");
    EXPECT_TRUE(SrgbCheck()->GetValue());
    EXPECT_EQ(NamesField()->GetValue(), "{date}_{n}");
    EXPECT_EQ(ExistingBox()->GetStringSelection(), "Ask");
    EXPECT_TRUE(DatesCheck()->GetValue());
    EXPECT_TRUE(m_frame->GetSettings().GetTexts().output == choices);
}

// Below the encoder's settings: animations written whole unless their first frame is asked for.
TEST_F(OutputPage, TheFirstFrameChoiceReachesTheRunAndTheConfirmation)
{
    // Found by its label, as the page holds several check boxes. A changed label leaves the
    // pointer null, which the check after the loop catches.
    wxCheckBox* first = nullptr;
    for (wxWindow* child : m_frame->GetSettings().GetPage(kOutputPage)->GetChildren())
        if (auto* check = dynamic_cast<wxCheckBox*>(child))
            if (check->GetLabel() == "First frame of animations only")
                first = check;
    ASSERT_NE(first, nullptr);
    for (const bool checked : {false, true}) {
        first->SetValue(checked);
        ConvertParams params;
        ASSERT_OK(m_frame->GetSettings().ReadParams(params));
        EXPECT_EQ(params.m_firstFrame, checked);
        EXPECT_EQ(m_frame->GetSettings().GetTexts().output.firstFrame, checked);
    }
    OutputChoices choices;
    choices.firstFrame = true;
    // The summary mentions only what departs from the defaults: the other choices are untouched
    // here and add no text.
    EXPECT_EQ(GetOutputChoicesSummary(choices), "Output : first frames of animations only\n");
    // The loop above left the box checked, so the reset has something to undo.
    EditSettings([](SettingsTexts& t) { t.output = OutputChoices(); });
    EXPECT_FALSE(first->GetValue());
}

TEST_F(OutputPage, ABadTemplateIsRefusedWithItsReasonInTheLineAndTheErrorBox)
{
    const struct {
        const char* names;
        const char* reason;
    } cases[] = {
        {"{nope}", "unknown field {nope}; use {name}, {n}, {n:3}, {width}, {height}, {date}, "
                   "{format}"},
        {"a/{name}", "'/' would put the file outside the output folder"},
        {"{name", "'{' without its '}'"},
        {"name}", "'}' without its '{'"},
        {"..", "'..' is no file name"},
        {"a\tb", "a control character cannot be part of a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        Type(c.names);
        // The line shows the bare reason. The status and the error box put the typed template in
        // front, as in "name template '..': '..' is no file name".
        EXPECT_EQ(NameLine(), c.reason);
        ConvertParams params;
        const imaging::Status s = m_frame->GetSettings().ReadParams(params);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Invalid);
        const std::string whole = "name template '" + std::string(c.names) + "': " + c.reason;
        EXPECT_EQ(s.Message(), whole);
        wxString shown, caption;
        // Starts as true so that only a real refusal by GetConvertParams can make it false.
        bool ok = true;
        // The error box is modal and would wait for a person. The hook stands in for one: it notes
        // the text and the caption, answers OK, and the test fails if no such box appears.
        wxTEST_DIALOG(ok = m_frame->GetConvertParams(params),
                      testsupport::ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          shown = d->GetMessage();
                          caption = d->GetCaption();
                          return wxID_OK;
                      }));
        EXPECT_FALSE(ok);
        EXPECT_EQ(shown, wxString::FromUTF8(whole));
        EXPECT_EQ(caption, "Error");
    }
    Type("{name}_small");  // mended: the line shows a name again
    EXPECT_EQ(NameLine(), "photo.jpg becomes photo_small.jpg");
}

TEST_F(OutputPage, TheLineUnderTheTemplateShowsTheNameItMakes)
{
    // Without an entry, an example; the size and the date taken are known only once the
    // picture is made, so they show as typed.
    const struct {
        const char* names;
        const char* line;
    } empty[] = {
        {"{name}", "photo.jpg becomes photo.jpg"},
        {"", "photo.jpg becomes photo.jpg"},
        {"{name}_{n:3}", "photo.jpg becomes photo_001.jpg"},
        {"{n}-{format}", "photo.jpg becomes 1-jpg.jpg"},
        {"{name}_{width}x{height}_{date}", "photo.jpg becomes photo_{width}x{height}_{date}.jpg"},
        {"R&D {name}", "photo.jpg becomes R&D photo.jpg"},
    };
    // The number is 1 while the list is empty, and {n:3} pads it to 001. {format} gives the word
    // and the extension is added after it, hence "1-jpg.jpg". The ampersand must come back as
    // typed, although wx labels use it to mark a shortcut letter.
    for (const auto& c : empty) {
        SCOPED_TRACE(c.names);
        Type(c.names);
        EXPECT_EQ(NameLine(), c.line);
    }

    // The first entry, or the one selected, with its place in the list.
    AddEntries({"beach.png", "dunes.tif", "sea.jpeg"});
    Type("{name}_{n:3}");
    // Nothing is selected yet, so the first entry is used.
    EXPECT_EQ(NameLine(), "beach.png becomes beach_001.jpg");
    ClickRow(2);
    // Rows count from 0 and {n} from 1, so row 2 gives 003.
    EXPECT_EQ(NameLine(), "sea.jpeg becomes sea_003.jpg");
    ClickRow(1);
    EXPECT_EQ(NameLine(), "dunes.tif becomes dunes_002.jpg");
    // The format's word is the extension.
    EditSettings([](SettingsTexts& t) { t.format = "png"; });
    // The row is still selected, so the name and number stay and only the extension changes.
    EXPECT_EQ(NameLine(), "dunes.tif becomes dunes_002.png");
    m_model.Clear();
    // Clearing the list alone brings the example name back, while the template and the format stay
    // as they were set.
    EXPECT_EQ(NameLine(), "photo.jpg becomes photo_001.png");
}

TEST_F(OutputPage, IsNoTallerThanTheOtherPagesSoTheWindowKeepsItsLayout)
{
    m_frame->Show();
    for (int i = 0; i < 10; ++i) {
        wxYield();
        wxMilliSleep(5);
    }
    SettingsPanel& pages = m_frame->GetSettings();
    int tallest = 0;
    // Measures the three pages before this one; the tallest sets the height that this page may not
    // exceed.
    for (size_t page = 0; page < kOutputPage; ++page)
        tallest = std::max(tallest, pages.GetPage(page)->GetBestSize().y);
    wxWindow* output = pages.GetPage(kOutputPage);
    EXPECT_LE(output->GetBestSize().y, tallest);
    EXPECT_LE(output->GetBestSize().x, output->GetClientSize().x);
    // The page has to be showing, and its events handled, before the places of its controls mean
    // anything.
    pages.SetSelection(kOutputPage);
    wxYield();
    // The page's first nine controls are in view; the encoder's settings below them are where
    // the page scrolls, none wider than the page.
    const wxRect inside(output->GetClientSize());
    // The virtual size is the full area the page can scroll over, while the client size is only
    // the part in view.
    const wxRect whole(output->GetVirtualSize());
    int index = 0;
    for (wxWindow* control : output->GetChildren()) {
        SCOPED_TRACE(control->GetClassInfo()->GetClassName());
        // The count goes up with each control, so the first nine (0 to 8) are held to the visible
        // part and the later ones to the scrolled area.
        EXPECT_TRUE((index++ < 9 ? inside : whole).Contains(control->GetRect()))
            << control->GetRect().x << "," << control->GetRect().y;
        // Checked for the later controls too, since a control may lie further down but never
        // beyond the right edge.
        EXPECT_LE(control->GetRect().GetRight(), inside.GetRight());
    }
}

// Settings kept by the program: the second window shows what the first had when it closed,
// and a first run still writes the folder and format alone.
TEST_F(OutputPage, TheChoicesSurviveClosingTheWindowAndOpeningANewOne)
{
    // The five choices differ from the defaults, so a setting lost on the way would come back as
    // its default and fail below.
    OutputChoices chosen;
    chosen.metadata = MetadataChoice::RemoveAll;
    chosen.toSrgb = true;
    chosen.names = "{n:3} {name}";
    chosen.existing = Overwrite::Rename;
    chosen.keepDates = true;
    EditSettings([&](SettingsTexts& t) { t.output = chosen; });
    CloseWindow();
    AppSettings::DeleteInstance();  // saves the file, as the program's end does

    OpenWindow();  // the model still knows the first window: this one does without
    const OutputChoices shown = m_frame->GetSettings().GetTexts().output;
    // Compared one by one, so that a failure tells which choice was lost.
    EXPECT_EQ(shown.metadata, chosen.metadata);
    EXPECT_EQ(shown.toSrgb, chosen.toSrgb);
    EXPECT_EQ(shown.names, chosen.names);
    EXPECT_EQ(shown.existing, chosen.existing);
    EXPECT_EQ(shown.keepDates, chosen.keepDates);
    EXPECT_EQ(ExistingBox()->GetStringSelection(), "Number the new file");

    // Back to the defaults: their lines go.
    EditSettings([](SettingsTexts& t) { t.output = OutputChoices(); });
    CloseWindow();
    AppSettings::DeleteInstance();
    std::ifstream in(m_folder / "setting.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Two line ends mean two lines, the folder and the format. The lines written for the earlier
    // choices must have been removed, not merely set back to default values.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(text.rfind("OUTPUT=", 0), 0u) << text;
}

}  // namespace
