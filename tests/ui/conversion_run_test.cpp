// SPDX-License-Identifier: GPL-3.0-or-later
// The start button's run with its confirmation and progress dialog, and the Preview button.
#include <array>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clrpicker.h>
#include <wx/fontpicker.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include "app/app_settings.h"
#include "core/item_list.h"
#include "core/picture_files.h"
#include "support/modal_hooks.h"
#include "support/window_test.h"
#include "ui/complete_dialog.h"
#include "ui/font_choice_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/preview_dialog.h"
#include "ui/settings_panel.h"

namespace fs = std::filesystem;
using testsupport::ExpectAndDo;

namespace {

// Searches the toolkit's global list of top-level windows, so no access to the frame's own members
// is needed. Null means that no progress dialog exists, which some tests use to check that it is
// gone.
wxProgressDialog* FindProgressDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxProgressDialog*>(window))
            return dialog;
    return nullptr;
}

// Registered after the window: sees each report once the window has handled it.
class RunWatcher : public IObserver {
public:
    DuplicateAnswer OnDuplicateFile(const wxString&) override { return {}; }
    void OnListChanged(const std::vector<CItem*>&) override {}
    // Keeps the text the dialog shows at this moment along with the result, so messages[i] and
    // results[i] belong to the same report. A missing dialog is recorded as text, which makes a
    // comparison of messages fail readably.
    void OnConvertProgress(int index, const imaging::Status& result) override
    {
        const bool ok = static_cast<bool>(result);
        wxProgressDialog* dialog = FindProgressDialog();
        messages.push_back(dialog ? dialog->GetMessage() : wxString("no dialog"));
        results.push_back(ok);
        // The default of -1 matches no list index, so a run is cancelled only where a test sets
        // cancelAfter. The value is the index of the report during which Cancel is pressed, not a
        // count of entries.
        if (index == cancelAfter && dialog) {
            // A click on Cancel while the next entry converts.
            wxWindow* button = dialog->FindWindow(wxID_CANCEL);
            // The event is processed before ProcessEvent returns, so the dialog knows of the
            // cancel by the time this report has been handled.
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        }
    }
    std::vector<wxString> messages;
    std::vector<bool> results;
    int cancelAfter = -1;
};

class ConversionRun : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the folders are made under m_folder. SetModel must
        // come before AddObserver: the watcher reads the dialog's text and relies on the window
        // having updated it for the same report.
        WindowTest::SetUp();
        fs::create_directories(m_folder / "in");
        fs::create_directories(m_folder / "out");
        OpenWindow()->SetModel(&m_model);
        m_model.AddObserver(&m_watcher);
        EditSettings([this](SettingsTexts& t) {
            t.outputFolder = (m_folder / "out").string();
            t.format = "png";
        });
        m_frame->m_holdFailure = [] {};  // no need to wait for a reader here
    }

    // Puts entries straight into the list, as finished thumbnails would.
    void AddEntries(const std::vector<std::string>& names, uint32_t width = 40,
                    uint32_t height = 30, imaging::Rgb colour = {200, 60, 30})
    {
        // Starts from the entries already in the model, so that the frame is handed the whole list
        // at the end and not just the new ones.
        std::vector<CItem*> items = m_model.GetItems();
        for (const std::string& name : names) {
            const fs::path path = m_folder / "in" / name;
            // The name decides the content: any name containing "broken", such as "b01.broken",
            // gets a plain text file that fails to convert. Every other file holds PNG data
            // whatever its extension, so "twowings.avif" needs no AVIF encoder.
            if (name.find("broken") == std::string::npos)
                testsupport::WritePicture(testsupport::SolidImage(width, height, colour), path,
                                          imaging::ImageType::Png);
            else
                testsupport::WriteText(path, "not a picture");
            auto* item = new CItem;
            item->m_path = path.string();
            item->m_name = name;
            // A bare bitmap takes the place of a thumbnail, so no thumbnail has to be made before
            // the entry can be listed.
            item->m_thumb = wxBitmap(100, 80, 24);
            m_model.AddItem(item);
            items.push_back(item);
        }
        // Tells the frame directly, so that the grid has its rows before a test selects one of
        // them.
        m_frame->OnListChanged(items);
    }
    // The handler runs to its end before this returns, including the modal dialogs it opens. A
    // click that opens one therefore has to be wrapped in wxTEST_DIALOG with its expected dialogs.
    void Click(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        m_frame->ProcessWindowEvent(event);
    }
    static int Answer(wxMessageDialog*, int answer) { return answer; }
    // The order of a directory listing is unspecified, so the names are sorted before they are
    // compared. Every entry of the folder is listed, so a temporary file left behind would show up
    // too.
    std::vector<std::string> Written() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder / "out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    CItemList m_model;
    RunWatcher m_watcher;
};

TEST_F(ConversionRun, AnEmptyListShowsNothing)
{
    Click(ID_START);  // the guard hook fails the test on any dialog
    EXPECT_TRUE(m_watcher.results.empty());
}

TEST_F(ConversionRun, CancelAtTheConfirmationWritesNothing)
{
    AddEntries({"a.png", "b.png"});
    wxString summary;
    // Cancel is the answer to the first dialog, and no other is listed, so a progress or closing
    // dialog would make the test fail.
    wxTEST_DIALOG(Click(ID_START), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      summary = d->GetMessage();
                      EXPECT_EQ(d->GetCaption(), "Confirm");
                      return wxID_CANCEL;
                  }));
    EXPECT_NE(summary.Find("png"), wxNOT_FOUND);
    EXPECT_TRUE(m_watcher.results.empty());
    EXPECT_TRUE(Written().empty());
}

TEST_F(ConversionRun, CountsThroughTheListAndAnnouncesTheEnd)
{
    AddEntries({"a.png", "b.png", "c.png"});
    wxString finished, caption;
    // The dialogs are expected in the order listed: first the confirmation, then the closing box.
    // The progress dialog is not among them because it is not shown modally; the watcher reads it
    // instead.
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      finished = d->GetMessage();
                      caption = d->GetTitle();
                      return wxID_OK;
                  }));
    EXPECT_EQ(m_watcher.messages,
              (std::vector<wxString>{"Total image 3, 1 converted", "Total image 3, 2 converted",
                                     "Total image 3, 3 converted"}));
    EXPECT_EQ(finished, "Convert image finished!");
    EXPECT_EQ(caption, "Complete");
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // By the time the click returns, the run must be over and its progress dialog destroyed, or a
    // second start would meet the state of the first.
    EXPECT_FALSE(m_frame->IsConverting());
    EXPECT_EQ(FindProgressDialog(), nullptr);
}

TEST_F(ConversionRun, AFailedEntryIsCountedAndTheRunGoesOn)
{
    // The broken entry comes first, so b.png in the output folder shows that a failure does not
    // end the run.
    AddEntries({"broken.png", "b.png"});
    wxTEST_DIALOG(
        Click(ID_START), ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
        ExpectAndDo<CompleteDialog>([](CompleteDialog* d) {
            EXPECT_EQ(d->GetMessage(), "Convert image finished!\n1 of 2 images failed: broken.png");
            return wxID_OK;
        }));
    EXPECT_EQ(m_watcher.results, (std::vector<bool>{false, true}));
    // The counter in the progress text advances for failed entries as well: the first entry failed
    // and still reads "1 converted". The closing box is where failures are told apart.
    EXPECT_EQ(m_watcher.messages[0], "Total image 2, 1 converted");
    EXPECT_EQ(Written(), (std::vector<std::string>{"b.png"}));
}

TEST_F(ConversionRun, TheClosingBoxCountsAndNamesTheFailures)
{
    // The cases cover the wording's branches: no failure, the singular "1 of 1 image", the plural,
    // and a long list. At most ten names are written out, so 12 failures give ten names "and 2
    // more".
    const struct {
        std::vector<std::string> names;
        const char* finished;
    } cases[] = {
        {{"a.png", "b.png"}, "Convert image finished!"},
        {{"broken.png"}, "Convert image finished!\n1 of 1 image failed: broken.png"},
        {{"a.png", "broken1.png", "b.png", "broken2.png"},
         "Convert image finished!\n2 of 4 images failed: broken1.png, broken2.png"},
        {{"b01.broken", "b02.broken", "b03.broken", "b04.broken", "b05.broken", "b06.broken",
          "b07.broken", "b08.broken", "b09.broken", "b10.broken", "b11.broken", "b12.broken"},
         "Convert image finished!\n12 of 12 images failed: b01.broken, b02.broken, b03.broken, "
         "b04.broken, b05.broken, b06.broken, b07.broken, b08.broken, b09.broken, b10.broken "
         "and 2 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finished);
        // Only the list is emptied between cases, not the output folder. The third case converts
        // a.png and b.png again, and its expected text has no note about numbering: files of an
        // earlier run are not a clash.
        m_model.Clear();
        AddEntries(c.names);
        wxString finished;
        wxTEST_DIALOG(Click(ID_START),
                      ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                      ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                          finished = d->GetMessage();
                          EXPECT_EQ(d->GetTitle(), "Complete");
                          return wxID_OK;
                      }));
        EXPECT_EQ(finished, c.finished);
    }
}

// Two entries of one base name write two files; the closing box says which one was numbered.
TEST_F(ConversionRun, EntriesOfOneBaseNameEachKeepTheirFile)
{
    // Both names lead to twowings.png. The first in the list keeps it and the second becomes
    // twowings_1.png, and only the numbered one is named in the closing box.
    AddEntries({"twowings.avif", "twowings.heic", "b.png"}, 40, 30);
    wxString finished;
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      finished = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(finished, "Convert image finished!\n1 output was numbered to keep every file: "
                        "twowings.heic as twowings_1.png");
    EXPECT_EQ(Written(), (std::vector<std::string>{"b.png", "twowings.png", "twowings_1.png"}));
}

TEST_F(ConversionRun, AFailureIsShownWholeInTheProgressDialog)
{
    // The dialog opens with "Total image 3, start converting"; each failure line is longer.
    const std::string longName = std::string(180, 'n') + "_broken.png";
    AddEntries({"a.png", "big10_broken.png", longName});
    // The sizes are taken while the dialog is open, since it no longer exists when they are
    // checked. Text width is measured with the label's own font.
    struct Seen {
        wxString message;
        int labelWidth, textWidth, labelRight, clientWidth;
    };
    std::vector<Seen> seen;
    // Replaces the empty function from SetUp. It runs at each failure while the failure line is
    // still displayed, before the dialog goes back to counting, so this is the moment to measure
    // it.
    m_frame->m_holdFailure = [&] {
        wxProgressDialog* dialog = FindProgressDialog();
        ASSERT_TRUE(dialog);
        wxStaticText* label = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (!label)
                label = dynamic_cast<wxStaticText*>(child);
        ASSERT_TRUE(label);
        seen.push_back({dialog->GetMessage(), label->GetSize().x,
                        label->GetTextExtent(dialog->GetMessage()).x, label->GetRect().GetRight(),
                        dialog->GetClientSize().x});
    };
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([](CompleteDialog*) { return wxID_OK; }));
    // An ASSERT inside the hook above leaves only the hook, not the test. The count catches that
    // as well: two broken entries must give two records, while a.png gives none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "Convert image big10_broken.png Failed");
    // Too long for the screen: shortened in the middle, both ends kept.
    EXPECT_TRUE(seen[1].message.StartsWith("Convert image nnnnn")) << seen[1].message;
    EXPECT_TRUE(seen[1].message.EndsWith("n_broken.png Failed")) << seen[1].message;
    // The long name has 180 + 11 = 191 characters, so the full line would have 14 + 191 + 7 = 212.
    // A result shorter than the name alone means that at least 22 characters were cut.
    EXPECT_LT(seen[1].message.length(), longName.size());
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.message);
        // Three limits that belong together: the label holds its whole text, it ends inside the
        // dialog, and the dialog is no wider than the usable screen. Widening the dialog without
        // limit would meet the first two but not the last.
        EXPECT_GE(s.labelWidth, s.textWidth);
        EXPECT_LT(s.labelRight, s.clientWidth);
        EXPECT_LE(s.clientWidth, wxGetClientDisplayRect().width);
    }
}

TEST_F(ConversionRun, TheChosenColourReachesThePreviewAndTheOutput)
{
    // A grey picture with a large text: the pixels tinted by the colour are the text's.
    AddEntries({"grey.png"}, 200, 80, {230, 230, 230});
    EditSettings([](SettingsTexts& t) { t.text = "WWWW"; });
    m_frame->GetGrid().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Counts pixels whose chosen channel exceeds both others by at least 60. Grey (230, 230, 230)
    // fails as 230 < 290, while pure red (255, 0, 0) passes as 255 >= 60. The remainder by 3 picks
    // the other two channels: for blue, 2, these are 0 and 1. The pixel reader is a parameter, so
    // the same count serves the preview and the written file.
    const auto countTinted = [](int channel, const auto& colourAt, int width, int height) {
        int tinted = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::array<int, 3> rgb = colourAt(x, y);
                const int others = std::max(rgb[(channel + 1) % 3], rgb[(channel + 2) % 3]);
                tinted += rgb[channel] >= others + 60;
            }
        return tinted;
    };
    const struct {
        const char* what;
        wxColour colour;
        int channel;
    } cases[] = {{"red", wxColour(255, 0, 0), 0}, {"blue", wxColour(0, 0, 255), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pickers are set directly and the dialog is answered with OK, so the frame has to
        // take font and colour from them as it would after a person's choice.
        wxTEST_DIALOG(Click(ID_FONT), ExpectAndDo<FontChoiceDialog>([&](FontChoiceDialog* d) {
                          d->m_fontPicker->SetSelectedFont(
                              wxFont(wxFontInfo(28).FaceName("DejaVu Sans").Bold()));
                          d->m_colourPicker->SetColour(c.colour);
                          return wxID_OK;
                      }));
        wxImage shown;
        wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<PreviewDialog>([&](PreviewDialog* d) {
                          // The picture is copied out while the dialog is still open; the checks
                          // run after the click has returned.
                          shown = d->m_bitmap.ConvertToImage();
                          return wxID_OK;
                      }));
        ASSERT_TRUE(shown.IsOk());
        // A picture without text would give zero here, since all its pixels are grey. Asking for
        // more than 100 keeps a few stray pixels from passing as text.
        EXPECT_GT(countTinted(
                      c.channel,
                      [&](int x, int y) {
                          return std::array<int, 3>{shown.GetRed(x, y), shown.GetGreen(x, y),
                                                    shown.GetBlue(x, y)};
                      },
                      shown.GetWidth(), shown.GetHeight()),
                  100);

        wxTEST_DIALOG(Click(ID_START),
                      ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                      ExpectAndDo<CompleteDialog>([](CompleteDialog*) { return wxID_OK; }));
        // Both rounds write the same grey.png. The blue round passes only if its run has replaced
        // the red file instead of leaving it in place.
        const imaging::Image written = testsupport::ReadPicture(m_folder / "out" / "grey.png");
        ASSERT_TRUE(written.IsValid());
        EXPECT_GT(countTinted(
                      c.channel,
                      [&](int x, int y) {
                          const imaging::Rgb p = written.GetPixel(x, y);
                          return std::array<int, 3>{p.r, p.g, p.b};
                      },
                      int(written.Width()), int(written.Height())),
                  100);
    }
}

TEST(PreviewKeys, EscapeClosesThePreviewAndOtherKeysDoNot)
{
    PreviewDialog dialog(nullptr, wxID_ANY, "Preview");
    dialog.Show();
    const auto press = [&](int key) {
        // A dialog sees wxEVT_CHAR_HOOK before the key goes to the focused child, so sending this
        // event tests the dialog's own handling without any keyboard focus.
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(event);
    };
    press('a');
    press(WXK_RETURN);
    // The keys that must not close the dialog are pressed first. After Escape the dialog would be
    // hidden already and this check could tell nothing.
    EXPECT_TRUE(dialog.IsShown());
    press(WXK_ESCAPE);
    EXPECT_FALSE(dialog.IsShown());
}

TEST_F(ConversionRun, CancelDuringTheThirdOfFiveStopsAfterIt)
{
    AddEntries({"1.png", "2.png", "3.png", "4.png", "5.png"});
    // The index counts from zero, so 1 is the report of 2.png. By then 3.png is already on its way
    // and is still written and reported, which gives 3 converted and 5 - 3 = 2 not started.
    m_watcher.cancelAfter = 1;  // pressed while the third converts
    wxString cancelled, caption;
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      cancelled = d->GetMessage();
                      caption = d->GetTitle();
                      EXPECT_EQ(FindProgressDialog(), nullptr);  // gone before the box
                      return wxID_OK;
                  }));
    EXPECT_EQ(cancelled, "Cancelled: 3 converted, 2 not started.");
    EXPECT_EQ(caption, "Cancelled");
    // The third is reported, then nothing: the dialog, once cancelled, keeps its last text.
    EXPECT_EQ(m_watcher.results.size(), 3u);
    EXPECT_EQ(Written(), (std::vector<std::string>{"1.png", "2.png", "3.png"}));
}

TEST_F(ConversionRun, PreviewExplainsWhatIsMissing)
{
    // Three obstacles are met one after the other: no selection, a factor that is refused, and a
    // file that cannot be read. Each step removes the previous obstacle, so each message has a
    // single cause.
    AddEntries({"a.png", "broken.png"});
    wxString text;
    wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      text = d->GetMessage();
                      EXPECT_EQ(d->GetCaption(), "warning");
                      return wxID_OK;
                  }));
    EXPECT_EQ(text, "Please select a image!");

    m_frame->GetGrid().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EditSettings([](SettingsTexts& t) { t.factor = "11"; });
    wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      EXPECT_EQ(d->GetCaption(), "Error");
                      return wxID_OK;
                  }));  // one box only: no preview, no second message

    // The factor has to be valid again, or its Error box would come before the file is tried.
    EditSettings([](SettingsTexts& t) { t.factor = "1"; });
    // A state of 0 under the selected mask clears the selection of row 0. Without it two rows
    // could be selected, and the preview might take the readable a.png.
    m_frame->GetGrid().SetItemState(0, 0, wxLIST_STATE_SELECTED);
    m_frame->GetGrid().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      text = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(text, "Image not exit or erorr unexpected!");
    EXPECT_TRUE(Written().empty());
}

TEST_F(ConversionRun, PreviewFitsTheResultIntoTheDialog)
{
    // The expected places follow from a client area of 480 x 360. The small picture sits at (480 -
    // 200) / 2 = 140 and (360 - 100) / 2 = 130. The wide one is halved to 480 x 60, with 150 above
    // it; the tall one is halved to 150 x 360, with 165 beside it.
    const struct {
        uint32_t width, height;
        wxRect picture;
    } cases[] = {
        {200, 100, wxRect(140, 130, 200, 100)},  // small: unscaled, centred
        {960, 120, wxRect(0, 150, 480, 60)},     // wide: fills the width
        {300, 720, wxRect(165, 0, 150, 360)},    // tall: fills the height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        m_model.Clear();
        AddEntries({"shown.png"}, c.width, c.height);
        m_frame->GetGrid().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxImage shown;
        wxSize client;
        wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<PreviewDialog>([&](PreviewDialog* d) {
                          shown = d->m_bitmap.ConvertToImage();
                          client = d->GetClientSize();
                          EXPECT_EQ(d->GetTitle(), "Preview");
                          return wxID_OK;
                      }));
        EXPECT_EQ(client, wxSize(480, 360));
        ASSERT_EQ(shown.GetSize(), wxSize(480, 360));
        const wxRect& r = c.picture;
        // GetRight and GetBottom give the last column and row inside the rectangle, so the frame
        // is expected on the picture's outermost pixels, not around them.
        EXPECT_EQ(shown.GetRed(r.x, r.y), 0);  // black frame corners
        EXPECT_EQ(shown.GetRed(r.GetRight(), r.GetBottom()), 0);
        // 200 is the red part of AddEntries' default colour, so the middle shows the picture
        // itself and neither the frame nor the white surround.
        EXPECT_EQ(shown.GetRed(r.x + r.width / 2, r.y + r.height / 2), 200);  // the picture
        // A picture that fills the width starts at column 0 and has no column to its left; reading
        // there would be outside the image. The same holds below for the row above a tall one.
        if (r.x > 0) {
            EXPECT_EQ(shown.GetRed(r.x - 1, r.y + 1), 255);  // white outside
        }
        if (r.y > 0) {
            EXPECT_EQ(shown.GetRed(r.x + 1, r.y - 1), 255);
        }
    }
    EXPECT_TRUE(Written().empty());
}

}  // namespace

TEST_F(ConversionRun, ReportsInListOrderWhenLaterEntriesFinishFirst)
{
    AddEntries({"0.png", "1.png", "2.png", "3.png"});
    // One worker is held at entry 0, so the other has to take 1, 2 and 3 in turn. When it starts
    // 3, it has finished 1 and 2. With more workers, starting 3 would no longer prove that.
    m_frame->m_convertWorkers = 2;
    // The first entry waits until the other worker has finished 1 and 2 and started 3.
    std::atomic<size_t> lastStarted{0};
    std::vector<size_t> finishedFirst;
    // Called on the worker threads before an entry is converted, hence the atomic: one worker
    // stores the index and the other one waits for it.
    m_model.m_beforeConvertEntry = [&](size_t index) {
        if (index != 0) {
            lastStarted = index;
            return;
        }
        // The wait ends only because another worker gets as far as entry 3. With a single worker
        // it would go on for ever, so this test depends on the worker count set above.
        while (lastStarted.load() < 3)
            std::this_thread::yield();
    };
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      EXPECT_EQ(d->GetMessage(), "Convert image finished!");
                      return wxID_OK;
                  }));
    // Although 1 and 2 were finished before 0, the reports must arrive in list order with a count
    // that rises by one each time.
    EXPECT_EQ(m_watcher.messages,
              (std::vector<wxString>{"Total image 4, 1 converted", "Total image 4, 2 converted",
                                     "Total image 4, 3 converted", "Total image 4, 4 converted"}));
    EXPECT_EQ(m_watcher.results, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(Written(), (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png"}));
    EXPECT_FALSE(m_model.IsConverting());
}

TEST_F(ConversionRun, CancelWithWorkInFlightWritesNothingAfterTheCancelledEntry)
{
    AddEntries({"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"});
    m_frame->m_convertWorkers = 2;
    // Entries 1 to 4 are finished, waiting to be written, when 0 is reported.
    std::atomic<size_t> lastStarted{0};
    // The same device as in the previous test with a higher mark: the free worker has to start
    // entry 5 before entry 0 may go on, so a stock of finished results is waiting when Cancel
    // comes.
    m_model.m_beforeConvertEntry = [&](size_t index) {
        if (index != 0) {
            lastStarted = index;
            return;
        }
        while (lastStarted.load() < 5)
            std::this_thread::yield();
    };
    m_watcher.cancelAfter = 0;  // pressed while the second is on its way
    wxString cancelled;
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      cancelled = d->GetMessage();
                      return wxID_OK;
                  }));
    // Only written entries count as converted. Cancel falls in the report of 0, entry 1 still goes
    // through, and the other 6 - 2 = 4 are called not started, although several of them had
    // already been converted by a worker.
    EXPECT_EQ(cancelled, "Cancelled: 2 converted, 4 not started.");
    EXPECT_EQ(m_watcher.results, (std::vector<bool>{true, true}));
    // Nothing after the cancelled entry, and no temporary file of the others.
    EXPECT_EQ(Written(), (std::vector<std::string>{"0.png", "1.png"}));
    EXPECT_FALSE(m_model.IsConverting());
    // The window has to accept input again after a cancelled run, not only after a complete one.
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(ConversionRun, OneFailingEntryAmongParallelOnesIsShownInItsPlace)
{
    AddEntries({"a.png", "b.png", "broken.png", "d.png", "e.png"});
    // With three workers the entries after broken.png may be finished before its failure is known,
    // and the failure must still be reported third.
    m_frame->m_convertWorkers = 3;
    std::vector<wxString> shownAtFailure;
    // Runs while the failure line is displayed. The watcher comes later and finds the count again,
    // which is why messages[2] below reads "3 converted" and not the failure.
    m_frame->m_holdFailure = [&] { shownAtFailure.push_back(FindProgressDialog()->GetMessage()); };
    wxTEST_DIALOG(
        Click(ID_START), ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
        ExpectAndDo<CompleteDialog>([](CompleteDialog* d) {
            EXPECT_EQ(d->GetMessage(), "Convert image finished!\n1 of 5 images failed: broken.png");
            return wxID_OK;
        }));
    EXPECT_EQ(m_watcher.results, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(shownAtFailure, std::vector<wxString>{"Convert image broken.png Failed"});
    EXPECT_EQ(m_watcher.messages[2], "Total image 5, 3 converted");
    EXPECT_EQ(Written(), (std::vector<std::string>{"a.png", "b.png", "d.png", "e.png"}));
}

namespace {

// The framed picture's size in a preview: the black frame's extent across the middle.
wxSize FramedSize(const wxImage& shown)
{
    // Only pure black counts. The test picture (200, 60, 30), the red canvas and the white
    // surround all have a red part above zero, so none of them is taken for the frame.
    const auto black = [&](int x, int y) {
        return shown.GetRed(x, y) == 0 && shown.GetGreen(x, y) == 0 && shown.GetBlue(x, y) == 0;
    };
    int left = -1, right = -1, top = -1, bottom = -1;
    // The first black pixel sets left, and each later one overwrites right, which thus ends at the
    // last. An unscaled 200-pixel picture in a 480-pixel preview gives 140 and 339.
    for (int x = 0; x < shown.GetWidth(); ++x)
        if (black(x, shown.GetHeight() / 2))
            (left < 0 ? left : right) = x;
    for (int y = 0; y < shown.GetHeight(); ++y)
        if (black(shown.GetWidth() / 2, y))
            (top < 0 ? top : bottom) = y;
    // Both end pixels belong to the picture, hence the + 1: 339 - 140 + 1 = 200. Without any black
    // pixel all four stay at -1 and the result is 1 x 1, a size that no case expects.
    return wxSize(right - left + 1, bottom - top + 1);
}

// One mode of each kind: a side, a box without and with a crop or a canvas, megapixels, and
// never enlarging; the 200 x 100 picture's preview has the size the conversion writes.
TEST_F(ConversionRun, ThePreviewOfEachKindOfSizeHasTheSizeAConversionWrites)
{
    // The source is 200 x 100. Fit takes the smaller ratio, 120 / 200 = 0.6, giving 120 x 60; Fill
    // takes the larger, 150 / 100 = 1.5, giving 300 x 150 before the crop to 120. 0.005 megapixels
    // are 5000 pixels, or 100 x 50. All the results are smaller than the 480 x 360 preview, so it
    // shows them unscaled and the frame can be measured directly.
    const struct {
        const char* what;
        SizeMode mode;
        const char* first;
        const char* second;
        bool transparent;
        bool shrinkOnly;
        wxSize size;
    } cases[] = {
        {"long side", SizeMode::LongSide, "150", "", true, false, {150, 75}},
        {"height", SizeMode::Height, "50", "", true, false, {100, 50}},
        {"fit", SizeMode::Fit, "120", "150", true, false, {120, 60}},
        {"fill", SizeMode::Fill, "120", "150", true, false, {120, 150}},
        {"pad on red", SizeMode::Pad, "120", "150", false, false, {120, 150}},
        {"megapixels", SizeMode::Megapixels, "0.005", "", true, false, {100, 50}},
        {"long side, never enlarged", SizeMode::LongSide, "400", "", true, true, {200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_model.Clear();
        AddEntries({"box.png"}, 200, 100);
        // Every field is set anew for each case, since the settings stay in the window from one
        // case to the next.
        EditSettings([&](SettingsTexts& t) {
            t.size.other = true;
            t.size.mode = c.mode;
            t.size.first = c.first;
            t.size.second = c.second;
            t.size.crop = CropAnchor::Left;
            t.size.transparent = c.transparent;
            t.size.background = wxColour(255, 0, 0);
            t.size.shrinkOnly = c.shrinkOnly;
        });
        m_frame->GetGrid().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxImage shown;
        wxTEST_DIALOG(Click(ID_PREVIEW), ExpectAndDo<PreviewDialog>([&](PreviewDialog* d) {
                          shown = d->m_bitmap.ConvertToImage();
                          return wxID_OK;
                      }));
        ASSERT_TRUE(shown.IsOk());
        EXPECT_EQ(FramedSize(shown), c.size);
        wxString confirmation;
        wxTEST_DIALOG(Click(ID_START), ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          confirmation = d->GetMessage();
                          return wxID_OK;
                      }),
                      ExpectAndDo<CompleteDialog>([](CompleteDialog*) { return wxID_OK; }));
        // The size line says the mode instead of the factor the other radio button holds.
        EXPECT_EQ(confirmation.Find("% of orginal size"), wxNOT_FOUND) << confirmation;
        EXPECT_NE(confirmation.Find("\nSize : "), wxNOT_FOUND) << confirmation;
        // Each case writes the same box.png, so a run that left the old file in place would be
        // noticed by its size, which differs from the previous case's.
        const imaging::Image written = testsupport::ReadPicture(m_folder / "out" / "box.png");
        ASSERT_TRUE(written.IsValid());
        EXPECT_EQ(written.Width(), uint32_t(c.size.x));
        EXPECT_EQ(written.Height(), uint32_t(c.size.y));
    }
}

}  // namespace

namespace {

// The reason given for the text files that AddEntries writes for broken names. The tests compare
// it whole in the grid, the closing box and the report, so a change of the wording has to be made
// here too.
const char kNotAPicture[] = "image: the content is not a format we read";

// Presses a button of a dialog as a click does.
void Press(wxWindow* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The failed entries carry a sign and their reason in the grid until the next run, and the
// closing box lists each failed file with its reason under its usual text.
TEST_F(ConversionRun, FailedEntriesAreMarkedWithTheirReasonsUntilTheNextRun)
{
    AddEntries({"a.png", "broken1.png", "b.png", "broken2.png"});
    wxString message, details;
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      message = d->GetMessage();
                      details = d->GetDetails();
                      EXPECT_EQ(d->GetTitle(), "Complete");
                      EXPECT_EQ(d->m_saveReportButton->GetLabel(), "Save report");
                      return wxID_OK;
                  }));
    EXPECT_EQ(message, "Convert image finished!\n2 of 4 images failed: broken1.png, broken2.png");
    // One line per failure, in list order, with a line break between the lines but none after the
    // last.
    EXPECT_EQ(details, wxString("broken1.png: ") + kNotAPicture + "\nbroken2.png: " + kNotAPicture);
    const ThumbGrid& grid = m_frame->GetGrid();
    // Gives each row as its name, a bar and its mark, so an unmarked row ends with the bar. The
    // grid is read anew at each call, which lets the same check follow the removal and the second
    // run.
    const auto marks = [&] {
        std::vector<wxString> shown;
        for (int row = 0; row < grid.GetItemCount(); ++row)
            shown.push_back(grid.GetItemText(row) + "|" + grid.GetMark(row));
        return shown;
    };
    EXPECT_EQ(marks(), (std::vector<wxString>{"a.png|", wxString("broken1.png|") + kNotAPicture,
                                              "b.png|", wxString("broken2.png|") + kNotAPicture}));
    EXPECT_EQ(grid.GetTipText(1), wxString("broken1.png\nFailed: ") + kNotAPicture);
    EXPECT_EQ(grid.GetTipText(0), "a.png");

    // Removing other entries keeps the marks; a removed entry takes its mark with it.
    const std::vector<CItem*> items = m_model.GetItems();
    // Removes a.png and broken1.png, so broken2.png moves from row 3 to row 1. Its mark must move
    // along, which it would not do if marks were kept by row number. The frame is not told by hand
    // here; it has to learn of the removal from the model.
    m_model.RemoveItems({items[0], items[1]});
    EXPECT_EQ(marks(), (std::vector<wxString>{"b.png|", wxString("broken2.png|") + kNotAPicture}));

    // Mended, it converts in the next run, and nothing is marked or listed any more.
    testsupport::WritePicture(testsupport::SolidImage(8, 8, {1, 2, 3}),
                              m_folder / "in" / "broken2.png", imaging::ImageType::Png);
    // Starts as true so that the check fails if the closing box never sets it. The box has no
    // details control at all when nothing failed.
    bool withDetails = true;
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      EXPECT_EQ(d->GetMessage(), "Convert image finished!");
                      withDetails = d->m_details != nullptr;
                      return wxID_OK;
                  }));
    EXPECT_FALSE(withDetails);
    // The mark of broken2.png is gone although the same entry was converted again, so a new run
    // must clear the marks of the previous one.
    EXPECT_EQ(marks(), (std::vector<wxString>{"b.png|", "broken2.png|"}));
}

// "Save report" writes the command line's report of the run where the person chooses, and
// refuses to write it over a picture of the run.
TEST_F(ConversionRun, SaveReportWritesTheRunsReportButNeverOverAPicture)
{
    AddEntries({"a.png", "broken.png"});
    const fs::path report = m_folder / "report.tsv";
    const fs::path source = m_folder / "in" / "a.png";
    wxString suggested, saved, error;
    // The error box opens from inside the closing box, while the first press of "Save report" is
    // being handled. It is therefore listed third, even though the second dialog has not been
    // answered yet.
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      fs::path chosen = source;
                      // Takes the place of the file dialog. The path comes in as the suggestion
                      // and goes out as the choice, and true means that the person did not cancel.
                      // It refers to the local variable chosen, so both presses must happen before
                      // this function returns.
                      d->m_chooseReportPath = [&](wxString& path) {
                          suggested = path;
                          path = chosen.string();
                          return true;
                      };
                      Press(d->m_saveReportButton);  // over the picture: refused
                      chosen = report;
                      Press(d->m_saveReportButton);
                      // Read after the second press, so it holds the confirmation of the saved
                      // report and not the outcome of the refused attempt.
                      saved = d->m_savedText->GetLabel();
                      return wxID_OK;
                  }),
                  ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      error = d->GetMessage();
                      EXPECT_EQ(d->GetCaption(), "Error");
                      return wxID_OK;
                  }));
    EXPECT_EQ(suggested, (m_folder / "out" / "report.tsv").string());
    EXPECT_EQ(error, "the report '" + source.string() + "' would replace the input '" +
                         source.string() + "'");
    // The source picture can still be read, so the refusal came before anything was written to it.
    EXPECT_TRUE(testsupport::ReadPicture(source).IsValid());
    EXPECT_EQ(saved, "Report saved as " + report.string());
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(report.string());
    std::vector<std::string> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find_last_of('\t')));  // without the time
    const std::string out = (m_folder / "out").string();
    // The fields are the source, the state, the reason and the output. A converted entry has an
    // empty reason, hence two tabs in a row. A failed one still names the output it would have
    // had.
    EXPECT_EQ(lines,
              (std::vector<std::string>{source.string() + "\tconverted\t\t" + out + "/a.png",
                                        (m_folder / "in" / "broken.png").string() + "\tfailed\t" +
                                            kNotAPicture + "\t" + out + "/broken.png"}));
}

// A Cancel ends with a box that counts what was converted, what failed and what was not
// started, with the failures so far and their report.
TEST_F(ConversionRun, CancelEndsWithABoxOfWhatWasDoneAndWhatWasNot)
{
    AddEntries({"1.png", "broken.png", "3.png", "4.png"});
    // Cancel is pressed during the report of the failed entry itself. 3.png is already on its way
    // and is finished, so the four entries split into 2 converted, 1 failed and 1 not started.
    m_watcher.cancelAfter = 1;
    wxString cancelled, details;
    wxTEST_DIALOG(Click(ID_START),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog*) { return wxID_OK; }),
                  ExpectAndDo<CompleteDialog>([&](CompleteDialog* d) {
                      cancelled = d->GetMessage();
                      details = d->GetDetails();
                      return wxID_OK;
                  }));
    EXPECT_EQ(cancelled, "Cancelled: 2 converted, 1 failed, 1 not started.");
    EXPECT_EQ(details, wxString("broken.png: ") + kNotAPicture);
    // A cancelled run leaves its marks in the grid just as a complete one does.
    EXPECT_EQ(m_frame->GetGrid().GetMark(1), kNotAPicture);
}

}  // namespace
