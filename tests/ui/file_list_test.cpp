// SPDX-License-Identifier: GPL-3.0-or-later
// The list commands of the main window: adding, dropping, duplicates, removing, clearing.
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "app/app_settings.h"
#include "core/item_list.h"
#include "core/thumbnail_loader.h"
#include "imaging/image_io.h"
#include "support/modal_hooks.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/confirm_dialog.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/preview_dialog.h"

namespace fs = std::filesystem;

namespace {

// Drives the main window's list commands with synthetic events and checks the grid, its image list
// and the model against one another. The fixture puts files in a test folder and gives the window
// its own model, so a test can drop paths and then read the entries directly. Loading takes one of
// two paths: real loader threads, awaited with WaitForLoading, or batches recorded by
// RecordBatches, whose reports the test queues itself to fix their order. Modal questions are
// answered by hooks that click a button inside the dialog. ListKeys, further down, builds on this
// with keys, mouse, menus and scrolling.
class FileList : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Three folders, so that files of the same name can exist side by side: a duplicate in the
        // list is a matter of the name, not of the path.
        fs::create_directories(m_folder / "a");
        fs::create_directories(m_folder / "b");
        fs::create_directories(m_folder / "c");
        OpenWindow()->SetModel(&m_model);
    }

    // A small picture file under the test folder.
    wxString Picture(const std::string& relative, const char* source = "pngsuite/basn2c08.png")
    {
        // The folder part of `relative` must exist already, as copy_file makes no folders. The
        // content comes from `source` alone and need not match the name: "b/same.png" may hold a
        // BMP. A source outside conformance is reached with "../".
        const fs::path path = m_folder / relative;
        // Overwriting lets a test ask for the same picture twice, for example to get its path
        // again for a comparison.
        fs::copy_file(fs::path(RODIVIVAZ_TEST_DATA) / "conformance" / source, path,
                      fs::copy_options::overwrite_existing);
        return path.string();
    }
    wxString TextFile(const std::string& relative)
    {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(m_folder / relative) << "no picture here";
        return (m_folder / relative).string();
    }

    void Tool(int id)
    {
        // The event goes straight to the frame and is handled before Tool returns. The toolbar is
        // not asked whether the tool is enabled, so a test that cares checks that itself.
        wxCommandEvent event(wxEVT_TOOL, id);
        event.SetEventObject(m_frame->GetToolBar());
        m_frame->ProcessWindowEvent(event);
    }
    // Rows, thumbnails and model entries line up: row i shows entry i under its name.
    std::vector<wxString> Rows() const
    {
        // The checks in here are EXPECT, not ASSERT: a fatal assertion needs a function that
        // returns void. A misaligned list therefore fails the test, but the names are still
        // returned.
        std::vector<wxString> rows;
        const std::vector<CItem*> items = m_model.GetItems();
        const ThumbGrid& grid = m_frame->GetGrid();
        EXPECT_EQ(grid.GetItemCount(), int(items.size()));
        EXPECT_EQ(grid.GetImageList()->GetImageCount(), int(items.size()));
        for (int row = 0; row < grid.GetItemCount(); ++row) {
            // Compares pointers: the row must hold the very entry of the model, not one that looks
            // the same.
            EXPECT_EQ(grid.GetEntry(row), items[row]);
            EXPECT_EQ(grid.GetItemText(row), items[row]->m_name);
            // The image list shares the entry's thumbnail instead of keeping a copy.
            EXPECT_TRUE(grid.GetImageList()->GetBitmap(row).IsSameAs(items[row]->m_thumb));
            rows.push_back(grid.GetItemText(row));
        }
        return rows;
    }

    // From now on batches are recorded instead of loaded; the test delivers their reports.
    void RecordBatches()
    {
        // Nothing loads after this, so a batch stays unfinished, and the window in its loading
        // state, until the test queues a THUMB_DONE for it.
        m_frame->m_startLoader = [this](const std::vector<CItem*>& batch) {
            m_batches.push_back(batch);
        };
    }
    // Queues a loader's report, as a loader thread does.
    void QueueReport(int status, CItem* item, const wxString& path)
    {
        // Allocated without a matching delete because wxQueueEvent takes ownership. The report is
        // handled only when pending events are next processed, by which time the entry may have
        // left the list.
        auto* report = new LoadThumbEvent(status, item, path);
        // Only a success carries a picture. It has the size of a finished thumbnail, 100 by 80.
        if (status == THUMB_READY)
            report->m_picture = wxImage(100, 80);
        wxQueueEvent(m_frame, report);
    }
    // Answers the duplicate question with Replace once the reports queued so far have been
    // delivered, as the question's own event loop would.
    static int ReplaceAfterQueuedReports(ConfirmDialog* dialog)
    {
        // Must come before the click: the point is that the list changes while the question is
        // still open and unanswered.
        wxTheApp->ProcessPendingEvents();
        wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
        dialog->ProcessWindowEvent(click);
        return wxID_OK;
    }

    // One element per started batch, in the order they were started: m_batches[1][0] is the first
    // entry of the second batch. The reports queued by a test name these same pointers.
    std::vector<std::vector<CItem*>> m_batches;
    CItemList m_model;  // outlives the window: TearDown closes the window first
};

TEST_F(FileList, ADropOfMixedFilesAddsThePicturesOnly)
{
    // The braced list is evaluated before Drop runs, so folder a already holds two.bmp when it is
    // searched. The folder comes before the single two.bmp, so its copy takes the plain name and
    // the later one becomes two_1.bmp; for one.png it is the other way round. fake.png passes by
    // its extension and is dropped once its content fails to load.
    Drop({Picture("a/one.png"), TextFile("a/notes.txt"), TextFile("a/fake.png"),
          (m_folder / "a").string(), Picture("a/two.bmp", "bmpsuite/g/rgb24.bmp")});
    // Checked before any report has been delivered, while the batch is certainly still loading.
    EXPECT_FALSE(StartButton()->IsEnabled());
    EXPECT_TRUE(m_frame->GetToolBar()->GetToolEnabled(ID_TOOL_ADD));  // drops leave Add usable
    EXPECT_FALSE(m_frame->GetToolBar()->GetToolEnabled(ID_TOOL_REMOVE));
    WaitForLoading();
    // The folder brings its pictures in its place, sorted; names met again are numbered.
    ASSERT_EQ(Rows(), (std::vector<wxString>{"one.png", "one_1.png", "two.bmp", "two_1.bmp"}));
    EXPECT_EQ(m_model.GetItems()[0]->m_thumb.GetSize(), wxSize(100, 80));
}

// What phones and the web save today, under the names they come with (any case), is added
// with its thumbnail like any other picture.
TEST_F(FileList, TheNewerFormatsAreAddedWithTheirThumbnails)
{
    // The name in the list on the left, the file its content comes from on the right. The mixed
    // case checks that extensions are matched without regard to case and that the name is kept as
    // it was.
    const std::vector<std::pair<std::string, const char*>> files = {
        {"IMG_0001.HEIC", "../modern/heic-rgb.heic"},
        {"rotated.heif", "../modern/heic-rotated.heic"},
        {"web.avif", "../modern/avif-alpha.avif"},
        {"web.WebP", "../modern/webp-lossy-rgb.webp"},
        {"new.jxl", "../modern/jxl-lossy-rgb.jxl"},
        {"old.GIF", "../modern/gif-transparent.gif"}};
    std::vector<wxString> paths, names;
    for (const auto& [name, source] : files) {
        paths.push_back(Picture("a/" + name, source));
        names.push_back(name);
    }
    Drop(paths);
    WaitForLoading();
    ASSERT_EQ(Rows(), names);
    for (const CItem* item : m_model.GetItems()) {
        SCOPED_TRACE(item->m_name.ToStdString());
        ASSERT_EQ(item->m_thumb.GetSize(), wxSize(100, 80));
        // The picture is drawn in the thumbnail: its middle is not the empty background.
        const wxImage thumb = item->m_thumb.ConvertToImage();
        EXPECT_TRUE(thumb.IsOk());
        // Counts the pixels of the middle 40 columns, at half the height, whose red, green and
        // blue are not all equal. Grey, black and white add nothing, so one coloured pixel is
        // enough to show that a picture was drawn.
        int coloured = 0;
        for (int x = 30; x < 70; ++x)
            coloured += thumb.GetRed(x, 40) != thumb.GetGreen(x, 40) ||
                        thumb.GetGreen(x, 40) != thumb.GetBlue(x, 40);
        EXPECT_GT(coloured, 0);
    }
}

TEST_F(FileList, TheAddToolDisablesItselfWhileLoadingAndCancelChangesNothing)
{
    const wxString path = Picture("a/one.png");
    // Stands in for the file chooser; false means it was cancelled. No batch starts, so the
    // commands must be usable at once, without waiting.
    m_frame->m_chooseFiles = [](const wxString&, wxArrayString&) { return false; };
    Tool(ID_TOOL_ADD);
    EXPECT_TRUE(CommandsEnabled());
    EXPECT_TRUE(Rows().empty());

    wxString seenWildcard;
    // Returning true accepts the paths added to the array. The wildcard is kept for checking after
    // the call.
    m_frame->m_chooseFiles = [&](const wxString& wildcard, wxArrayString& paths) {
        seenWildcard = wildcard;
        paths.Add(path);
        return true;
    };
    Tool(ID_TOOL_ADD);
    // Unlike a drop, the Add tool disables itself until its batch has ended, so this must be
    // checked before WaitForLoading.
    EXPECT_FALSE(m_frame->GetToolBar()->GetToolEnabled(ID_TOOL_ADD));
    EXPECT_TRUE(seenWildcard.StartsWith("support files|*.bmp;*.jpg;*png;*tif;"));
    EXPECT_NE(seenWildcard.Find("|\t\tbmp files|*.bmp|"), wxNOT_FOUND);
    WaitForLoading();
    EXPECT_EQ(Rows(), (std::vector<wxString>{"one.png"}));
}

TEST_F(FileList, OnlyUnknownFilesLeaveEverythingEnabled)
{
    // Neither extension is known, so both files are turned away before a loader starts. That is
    // why the commands are checked directly after the drop. A text file named .png would get as
    // far as the loader.
    Drop({TextFile("a/readme.txt"), TextFile("a/photo.psd")});
    EXPECT_TRUE(CommandsEnabled());
    EXPECT_TRUE(Rows().empty());
}

TEST_F(FileList, TheDuplicateQuestionNamesTheFileAndStoresTheAnswer)
{
    Drop({Picture("a/same.png")});
    WaitForLoading();
    const wxString second = Picture("b/same.png", "bmpsuite/g/rgb24.bmp");
    wxString message, title;
    long style = 0;
    // The hook runs in place of the modal loop. Its click gives the dialog its answer, and wxID_OK
    // then ends the question as answered; without the click there would be no choice to act on.
    wxTEST_DIALOG(Drop({second}), testsupport::ExpectAndDo<ConfirmDialog>([&](ConfirmDialog* d) {
                      title = d->GetTitle();
                      style = d->GetWindowStyleFlag();
                      for (wxWindow* child : d->GetChildren())
                          if (auto* text = dynamic_cast<wxStaticText*>(child))
                              message = text->GetLabel();  // wrapped at 320 pixels
                      // Wrapping puts line breaks into the label, so they are turned back into
                      // spaces before the text is compared.
                      message.Replace("\n", " ");
                      wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_RENAME);
                      d->ProcessWindowEvent(click);
                      return wxID_OK;
                  }));
    EXPECT_EQ(title, "Warning");
    EXPECT_EQ(message, "File 'same.png' already exists in the list,choose a action below");
    EXPECT_FALSE(style & wxCLOSE_BOX);
    WaitForLoading();
    // The number goes before the extension, and the entry already in the list keeps its name.
    EXPECT_EQ(Rows(), (std::vector<wxString>{"same.png", "same_1.png"}));
}

TEST_F(FileList, ReplaceKeepsTheRowAndAFailedReplacementRemovesIt)
{
    // Three entries with the replaced one in the middle: had Replace removed y.png and appended
    // the new file, the order would be x, z, y.
    Drop({Picture("a/x.png"), Picture("a/y.png"), Picture("a/z.png")});
    WaitForLoading();
    const wxString replacement = Picture("b/y.png", "bmpsuite/g/rgb24.bmp");
    wxTEST_DIALOG(Drop({replacement}),
                  testsupport::ExpectAndDo<ConfirmDialog>([](ConfirmDialog* d) {
                      wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
                      d->ProcessWindowEvent(click);
                      return wxID_OK;
                  }));
    WaitForLoading();
    ASSERT_EQ(Rows(), (std::vector<wxString>{"x.png", "y.png", "z.png"}));
    // The name is the same before and after, so only the path shows that the entry now stands for
    // the new file.
    EXPECT_EQ(m_model.GetItems()[1]->m_path, replacement);

    // The extension is accepted and the question is asked, but the content cannot be loaded. The
    // entry is then removed; the earlier z.png is not brought back.
    const wxString broken = TextFile("b/z.png");
    wxTEST_DIALOG(Drop({broken}), testsupport::ExpectAndDo<ConfirmDialog>([](ConfirmDialog* d) {
                      wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
                      d->ProcessWindowEvent(click);
                      return wxID_OK;
                  }));
    WaitForLoading();
    EXPECT_EQ(Rows(), (std::vector<wxString>{"x.png", "y.png"}));
}

TEST_F(FileList, ClosingTheQuestionWithoutAButtonSkipsTheFile)
{
    Drop({Picture("a/same.png")});
    WaitForLoading();
    // An earlier answer, Replace, must not be taken again.
    wxTEST_DIALOG(Drop({Picture("b/same.png")}),
                  testsupport::ExpectAndDo<ConfirmDialog>([](ConfirmDialog* d) {
                      wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
                      d->ProcessWindowEvent(click);
                      return wxID_OK;
                  }));
    WaitForLoading();
    wxTEST_DIALOG(Drop({Picture("c/same.png")}), testsupport::ExpectAndDo<ConfirmDialog>(
                                                     [](ConfirmDialog*) { return wxID_CANCEL; }));
    // Checked without waiting, as a skipped file starts no batch.
    EXPECT_TRUE(CommandsEnabled());
    ASSERT_EQ(Rows(), (std::vector<wxString>{"same.png"}));
    // The path from b proves both answers: the first question replaced the file from a, and the
    // second left c out.
    EXPECT_EQ(m_model.GetItems()[0]->m_path, (m_folder / "b" / "same.png").string());
}

TEST_F(FileList, RemoveAndClearKeepRowsThumbnailsAndEntriesAligned)
{
    Drop({Picture("a/1.png"), Picture("a/2.png"), Picture("a/3.png"), Picture("a/4.png")});
    WaitForLoading();
    // The tool's event is sent although no row is selected; it must remove nothing rather than
    // fall back on some row.
    Tool(ID_TOOL_REMOVE);  // nothing selected
    EXPECT_EQ(Rows().size(), 4u);
    m_frame->GetGrid().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Rows 0 and 2 are chosen because removing the first shifts the second. Taking row 2 again
    // after row 0 had gone would remove 4.png and leave 2.png and 3.png.
    m_frame->GetGrid().SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Tool(ID_TOOL_REMOVE);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"2.png", "4.png"}));
    Tool(ID_TOOL_CLEAR);
    EXPECT_TRUE(Rows().empty());
    // Clearing a list that is already empty must leave it empty and still aligned.
    Tool(ID_TOOL_CLEAR);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(FileList, RemoveLeavesTheViewWhereItWas)
{
    m_frame->Show();
    for (int i = 0; i < 60; ++i) {
        // The entries are made by hand with ready thumbnails, so no loader and no file is
        // involved; the paths need not exist. OnListChanged then brings the grid in line with the
        // model.
        auto* item = new CItem;
        item->m_path = wxString::Format("/pictures/%02d.png", i);
        item->m_name = wxString::Format("%02d.png", i);
        item->m_thumb = wxBitmap(100, 80, 24);
        m_model.AddItem(item);
    }
    m_frame->OnListChanged(m_model.GetItems());
    wxYield();
    ThumbGrid* grid = &m_frame->GetGrid();
    grid->EnsureVisible(45);
    // Lets the scrolling take effect before the position is read.
    wxYield();
    const wxPoint view = grid->GetViewStart();
    // At the top, a view reset by the removal could not be told from one left alone, so the test
    // stops here if nothing was scrolled.
    ASSERT_GT(view.y, 0);
    // One row near the start and one near the end, so that entries shift on both sides of the
    // scrolled position. With 01.png gone, row 1 shows 02.png, and 58 of the 60 entries remain.
    grid->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    grid->SetItemState(50, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Tool(ID_TOOL_REMOVE);
    wxYield();
    EXPECT_EQ(Rows().size(), 58u);
    EXPECT_EQ(grid->GetItemText(1), "02.png");
    EXPECT_EQ(grid->GetViewStart(), view);
}

TEST_F(FileList, ALargeBatchOfDuplicatesAnsweredForAllLoadsInOrder)
{
    // 1,000 files, then 2,000 more of which the first 1,000 have the same names: one question,
    // Replace for all, and the list ends up in order with every thumbnail.
    const fs::path source = fs::path(RODIVIVAZ_TEST_DATA) / "conformance/pngsuite/basn0g01.png";
    std::vector<wxString> first, second;
    // Names p0 to p999 go into both folders, p1000 to p1999 only into b. The replaced ones keep
    // rows 0 to 999 and the rest are appended, so row i must end up as p<i>.png with the path
    // second[i].
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        if (i < 1000) {
            fs::copy_file(source, m_folder / "a" / name);
            first.push_back((m_folder / "a" / name).string());
        }
        fs::copy_file(source, m_folder / "b" / name);
        second.push_back((m_folder / "b" / name).string());
    }
    Drop(first);
    WaitForLoading();
    int questions = 0;
    wxTEST_DIALOG(Drop(second), testsupport::ExpectAndDo<ConfirmDialog>([&](ConfirmDialog* d) {
                      ++questions;
                      // Ticks the box that applies the answer to the remaining duplicates. It has
                      // to be set before the click, which closes the question. Without it there
                      // would be 1,000 questions.
                      for (wxWindow* child : d->GetChildren())
                          if (auto* all = dynamic_cast<wxCheckBox*>(child))
                              all->SetValue(true);
                      wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
                      d->ProcessWindowEvent(click);
                      return wxID_OK;
                  }));
    WaitForLoading();
    EXPECT_EQ(questions, 1);
    const std::vector<wxString> rows = Rows();
    ASSERT_EQ(rows.size(), 2000u);
    const std::vector<CItem*> items = m_model.GetItems();
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i], "p" + std::to_string(i) + ".png");
        // Names alone would also match if the first 1,000 had been kept; the path shows that each
        // came from b.
        ASSERT_EQ(items[i]->m_path, second[i]);
        ASSERT_TRUE(items[i]->m_thumb.IsOk());
    }
}

TEST_F(FileList, OverlappingBatchesGiveTheCommandsBackWhenTheLastEnds)
{
    std::vector<wxString> first, second;
    // The prefixes f and s keep the names apart, so no duplicate question comes up and all 12
    // files are added.
    for (int i = 0; i < 6; ++i) {
        first.push_back(Picture("a/f" + std::to_string(i) + ".png"));
        second.push_back(Picture("b/s" + std::to_string(i) + ".png"));
    }
    Drop(first);
    // Dropped before the first batch's reports have been waited for, so two batches are open at
    // once. The end of one must not be taken for the end of both.
    Drop(second);
    WaitForLoading();
    EXPECT_EQ(Rows().size(), 12u);
}

TEST_F(FileList, TheWatermarkBrowseButtonFillsThePathField)
{
    // The chooser hands back two paths although the field holds one; the first is taken. The
    // missing tabs show that the watermark's own list of types was passed, not that of the Add
    // tool.
    m_frame->m_chooseFiles = [](const wxString& wildcard, wxArrayString& paths) {
        EXPECT_EQ(wildcard.Find('\t'), wxNOT_FOUND);
        paths.Add("/pictures/logo.png");
        paths.Add("/pictures/other.png");
        return true;
    };
    wxCommandEvent click(wxEVT_BUTTON, ID_BROWSE_IMAGE);
    m_frame->ProcessWindowEvent(click);
    EXPECT_EQ(m_frame->GetSettings().GetTexts().imagePath, "/pictures/logo.png");
}

TEST_F(FileList, ClosingTheWindowWhileABatchLoadsIsSafe)
{
    std::vector<wxString> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back(Picture("a/p" + std::to_string(i) + ".png"));
    Drop(paths);
    // Lets the reports that are already there reach the window, so that it closes in the middle of
    // a batch and not before it.
    wxTheApp->ProcessPendingEvents();
    CloseWindow();  // the loader is still going
    // Goes on handling events for about 250 ms, 50 rounds of 5 ms, so that a report arriving late
    // would meet the closed window here. The test passes if nothing crashes.
    for (int i = 0; i < 50; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    SUCCEED();
}

TEST_F(FileList, ClosingTheWindowWaitsForItsLoadersToEnd)
{
    // A large picture first, so that the loader is still decoding when the window goes.
    imaging::Image big;
    ASSERT_TRUE(big.Allocate(4000, 3000, false));
    // Three bytes a pixel, so a row has 12,000 bytes and the picture 36 million. Each value is cut
    // to its low eight bits, which gives a varied pattern rather than a flat area.
    for (uint32_t y = 0; y < big.Height(); ++y)
        for (uint32_t x = 0; x < big.Width() * 3; ++x)
            big.Row(y)[x] = uint8_t((x * 7 + y * 13) ^ (x >> 3));
    ASSERT_TRUE(imaging::SaveFile(big, (m_folder / "a" / "big.png").string(),
                                  imaging::ImageType::Png, imaging::EncodeOptions()));
    std::vector<wxString> paths{(m_folder / "a" / "big.png").string()};
    for (int i = 0; i < 10; ++i)
        paths.push_back(Picture("a/p" + std::to_string(i) + ".png"));
    Drop(paths);
    Drop({Picture("b/other.png")});  // a second batch for the same workers
    // Without a loader at work at this point, the check after closing would prove nothing.
    EXPECT_GT(LoadThumbThread::Running(), 0);
    CloseWindow();
    // No waiting and no event handling in between: the loaders must have ended by the time
    // CloseWindow returns.
    EXPECT_EQ(LoadThumbThread::Running(), 0);  // no loader left running without its window
}

TEST_F(FileList, ARemovedEntryIsNotWrittenWhenItsQuestionIsAnswered)
{
    Drop({Picture("a/x.png")});
    WaitForLoading();
    // Only after the first picture has really loaded, so that x.png is in the list and the next
    // drop raises the question.
    RecordBatches();
    const wxString broken = TextFile("b/x.png");
    wxTEST_DIALOG(Drop({broken}), testsupport::ExpectAndDo<ConfirmDialog>([](ConfirmDialog* d) {
                      wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
                      d->ProcessWindowEvent(click);
                      return wxID_OK;
                  }));
    // The entry recorded here is the one the failure report below has to name, so the batch must
    // exist before it is indexed.
    ASSERT_EQ(m_batches.size(), 1u);
    // The broken file's report waits in the queue when the next duplicate is dropped; the
    // question's event loop delivers it and the entry leaves the list before the answer.
    QueueReport(THUMB_FAILED, m_batches[0][0], broken);
    QueueReport(THUMB_DONE, nullptr, wxEmptyString);
    const wxString good = Picture("c/x.png", "bmpsuite/g/rgb24.bmp");
    wxTEST_DIALOG(Drop({good}), testsupport::ExpectAndDo<ConfirmDialog>(ReplaceAfterQueuedReports));
    // The failure removed the old entry, and the new file is not in the list until its own success
    // is reported.
    EXPECT_TRUE(Rows().empty());
    ASSERT_EQ(m_batches.size(), 2u);
    ASSERT_EQ(m_batches[1].size(), 1u);
    // With the old entry gone there was nothing left to replace, so Replace has to load the file
    // as an entry of its own.
    CItem* fresh = m_batches[1][0];
    EXPECT_EQ(fresh->m_path, good);
    QueueReport(THUMB_READY, fresh, good);
    QueueReport(THUMB_DONE, nullptr, wxEmptyString);
    WaitForLoading();
    // The name is free again, so the new entry is x.png and not x_1.png.
    EXPECT_EQ(Rows(), (std::vector<wxString>{"x.png"}));
    EXPECT_EQ(m_model.GetItems()[0]->m_path, good);
}

TEST_F(FileList, TwoReplacingBatchesReportingOutOfOrderLeaveNoStaleEntry)
{
    Drop({Picture("a/x.png"), Picture("a/y.png")});
    WaitForLoading();
    RecordBatches();
    const wxString large = Picture("b/x.png", "bmpsuite/g/rgb24.bmp");
    const wxString broken = TextFile("c/x.png");
    // Two separate drops, each with its own question, so that two batches replace x.png at the
    // same time.
    for (const wxString& path : {large, broken})
        wxTEST_DIALOG(Drop({path}), testsupport::ExpectAndDo<ConfirmDialog>([](ConfirmDialog* d) {
                          wxCommandEvent click(wxEVT_BUTTON, DUPLICATE_REPLACE);
                          d->ProcessWindowEvent(click);
                          return wxID_OK;
                      }));
    ASSERT_EQ(m_batches.size(), 2u);
    // The reports for both files name this entry; the path in each tells which replacement it
    // speaks for.
    CItem* x = m_batches[0][0];
    // The broken file is quicker: its failure removes the entry; the large file's success
    // comes after and finds nothing to refresh.
    QueueReport(THUMB_FAILED, x, broken);
    QueueReport(THUMB_DONE, nullptr, wxEmptyString);
    QueueReport(THUMB_READY, x, large);
    QueueReport(THUMB_DONE, nullptr, wxEmptyString);
    WaitForLoading();
    EXPECT_EQ(Rows(), (std::vector<wxString>{"y.png"}));
}

}  // namespace

// A dropped folder brings the pictures under it as --recursive finds them: sorted by path,
// hidden files and folders and the output folder left out. A folder without pictures says so.
TEST_F(FileList, ADroppedFolderAddsThePicturesUnderIt)
{
    // Made before the pictures are copied, as Picture makes no folders.
    for (const char* folder : {"photos/a", "photos/.cache", "photos/out", "empty"})
        fs::create_directories(m_folder / folder);
    Picture("photos/b.png");
    Picture("photos/a/c.bmp", "bmpsuite/g/rgb24.bmp");
    Picture("photos/a/D.PNG");
    // This file and the next two are real pictures, so only their name or their place can keep
    // them out of the list.
    Picture("photos/.hidden.png");
    Picture("photos/.cache/e.png");
    Picture("photos/out/old.png");
    TextFile("photos/notes.txt");
    // Has to be set before the drop, since the output folder is left out while the dropped folder
    // is searched.
    EditSettings(
        [&](SettingsTexts& t) { t.outputFolder = (m_folder / "photos" / "out").string(); });
    Drop({(m_folder / "photos").string()});
    WaitForLoading();
    // Folder a sorts before b.png, and within it the capital D before the small c, so letters are
    // compared by their code and not alphabetically. The upper-case .PNG is accepted too.
    EXPECT_EQ(Rows(), (std::vector<wxString>{"D.PNG", "c.bmp", "b.png"}));

    wxString warning;
    wxTEST_DIALOG(Drop({(m_folder / "empty").string()}),
                  testsupport::ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                      warning = d->GetMessage();
                      EXPECT_EQ(d->GetCaption(), "warning");
                      return wxID_OK;
                  }));
    EXPECT_EQ(warning, (m_folder / "empty").string() + ": no pictures the list accepts");
    // The three entries of the first drop are still there: an empty folder warns and leaves the
    // list alone.
    EXPECT_EQ(m_model.GetItems().size(), 3u);
}

namespace {

// A window with `count` entries of real pictures in folder a/, shown, their thumbnails made.
class ListKeys : public FileList {
protected:
    // Call this before the helpers below: they go through m_grid, which is null until it has run.
    // The names are 00.png, 01.png and so on, so the number in a name is the row the entry starts
    // in.
    void Fill(int count)
    {
        std::vector<wxString> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(Picture(wxString::Format("a/%02d.png", i).ToStdString()));
        m_frame->Show();
        Drop(paths);
        WaitForLoading();
        m_grid = &m_frame->GetGrid();
        // Lets the grid lay itself out, so that the rectangles and column counts the tests ask for
        // are real.
        wxYield();
    }
    wxPoint Centre(long row) const
    {
        wxRect rect;
        EXPECT_TRUE(m_grid->GetItemRect(row, rect));
        // Half of a 100 by 80 thumbnail in from the item's corner, in the grid's client
        // coordinates. The row must exist.
        return rect.GetPosition() + wxPoint(50, 40);
    }
    void Mouse(wxEventType type, const wxPoint& at, bool ctrl = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetControlDown(ctrl);
        // A motion is sent with the button held, as a drag; a release is sent without it.
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
    }
    void Key(int code)
    {
        // Sent straight to the grid, so the test does not depend on which window has the focus.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
    }
    void SelectOnly(std::initializer_list<long> rows)
    {
        // State 0 with the selected mask clears just that flag. The old selection goes first, so
        // what remains is exactly the rows given.
        for (long row = 0; row < m_grid->GetItemCount(); ++row)
            m_grid->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows)
            m_grid->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Only the texts, without the alignment checks that Rows makes.
    std::vector<wxString> Names() const
    {
        std::vector<wxString> names;
        for (long row = 0; row < m_grid->GetItemCount(); ++row)
            names.push_back(m_grid->GetItemText(row));
        return names;
    }
    // Opens the menu of the entry under `at` and chooses `id` from it; the menu's labels.
    std::vector<wxString> ChooseFromMenu(const wxPoint& at, int id)
    {
        std::vector<wxString> labels;
        // Takes the place of showing the menu, which would wait for a person. The labels are read
        // and the choice is sent while the menu still exists. A separator has an empty label.
        m_frame->m_popupMenu = [&](wxMenu& menu) {
            for (const wxMenuItem* item : menu.GetMenuItems())
                labels.push_back(item->GetItemLabelText());
            wxCommandEvent choice(wxEVT_MENU, id);
            menu.ProcessEvent(choice);
        };
        wxMouseEvent event(wxEVT_RIGHT_DOWN);
        event.SetPosition(at);
        event.SetEventObject(m_grid);
        m_grid->ProcessWindowEvent(event);
        return labels;
    }

    ThumbGrid* m_grid = nullptr;
};

TEST_F(ListKeys, DeleteAndBackSpaceRemoveTheSelectionAsTheRemoveToolDoes)
{
    Fill(6);
    SelectOnly({1, 2});
    Key(WXK_DELETE);
    EXPECT_EQ(Names(), (std::vector<wxString>{"00.png", "03.png", "04.png", "05.png"}));
    SelectOnly({0});
    Key(WXK_BACK);
    EXPECT_EQ(Names(), (std::vector<wxString>{"03.png", "04.png", "05.png"}));
    EXPECT_EQ(Rows().size(), 3u);
    // Not while a batch loads, as the tool is then disabled.
    RecordBatches();
    // The recorded batch gets no reports, so the window stays in its loading state. The new file
    // has no row yet either, so three rows mean that Delete did nothing.
    Drop({Picture("b/late.png")});
    SelectOnly({0});
    Key(WXK_DELETE);
    EXPECT_EQ(m_grid->GetItemCount(), 3);
}

TEST_F(ListKeys, DoubleClickAndEnterPreviewTheEntry)
{
    Fill(3);
    int previews = 0;
    // Used for both ways of opening the preview; the counter also shows that the click on empty
    // space opened none.
    const auto expectPreview = testsupport::ExpectAndDo<PreviewDialog>([&](PreviewDialog* d) {
        ++previews;
        EXPECT_EQ(d->GetTitle(), "Preview");
        return wxID_OK;
    });
    wxTEST_DIALOG(Mouse(wxEVT_LEFT_DCLICK, Centre(2)), expectPreview);
    EXPECT_EQ(m_grid->GetItemState(2, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    // Enter acts on the selection, which the double-click has just set to row 2.
    wxTEST_DIALOG(Key(WXK_RETURN), expectPreview);
    EXPECT_EQ(previews, 2);
    // Double-clicking the empty grid opens nothing.
    wxRect last;
    ASSERT_TRUE(m_grid->GetItemRect(2, last));
    // Ten pixels beyond the lower right corner of the last entry, where there is no item.
    Mouse(wxEVT_LEFT_DCLICK, last.GetBottomRight() + wxPoint(10, 10));
    EXPECT_EQ(previews, 2);
}

TEST_F(ListKeys, TheRightClickMenuActsOnTheEntryUnderThePointer)
{
    Fill(4);
    const std::vector<wxString> labels = {"Preview", "Remove", "", "Open containing folder",
                                          "Copy path"};
    // An entry outside the selection becomes the selection.
    SelectOnly({0, 1});
    wxString opened;
    // Records the folder instead of opening it.
    m_frame->m_openFolder = [&](const wxString& folder) { opened = folder; };
    EXPECT_EQ(ChooseFromMenu(Centre(3), ID_ENTRY_OPEN_FOLDER), labels);
    EXPECT_EQ(m_grid->GetSelectedItemCount(), 1);
    EXPECT_EQ(m_grid->GetItemState(3, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(opened, (m_folder / "a").string());
    // One inside it keeps it: Copy path copies each selected entry's path on a line.
    SelectOnly({0, 2});
    // Rows 0 and 2 are both selected and the click is on one of them, so both paths are copied, in
    // list order and joined by a line break.
    ChooseFromMenu(Centre(2), ID_ENTRY_COPY_PATH);
    wxTextDataObject copied;
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->GetData(copied));
    wxTheClipboard->Close();
    EXPECT_EQ(copied.GetText(), Picture("a/00.png") + "\n" + Picture("a/02.png"));
    // The click on row 2 again leaves the selection of rows 0 and 2 alone, so both go and not just
    // the one clicked.
    ChooseFromMenu(Centre(2), ID_ENTRY_REMOVE);
    EXPECT_EQ(Names(), (std::vector<wxString>{"01.png", "03.png"}));
    wxTEST_DIALOG(ChooseFromMenu(Centre(1), ID_ENTRY_PREVIEW),
                  testsupport::ExpectAndDo<PreviewDialog>([](PreviewDialog*) { return wxID_OK; }));
    // No menu on the empty grid.
    bool shown = false;
    m_frame->m_popupMenu = [&](wxMenu&) { shown = true; };
    wxMouseEvent event(wxEVT_RIGHT_DOWN);
    // Two entries are left, in cells 0 and 1; 400 pixels to the right of the second lies past them
    // both.
    event.SetPosition(Centre(1) + wxPoint(400, 0));
    m_grid->ProcessWindowEvent(event);
    EXPECT_FALSE(shown);
}

TEST_F(ListKeys, ARubberBandSelectsTheEntriesItCoversAndCtrlAddsThem)
{
    Fill(12);
    // With fewer than three columns, a band over two of them would span whole rows, and the check
    // could not tell covered cells from full rows.
    ASSERT_GE(m_grid->GetColumnCount(), 3);
    // From the empty space right of the last column of the first row, down-left over the
    // first two rows' first two entries.
    wxRect first, sixthRow;
    const int columns = m_grid->GetColumnCount();
    ASSERT_TRUE(m_grid->GetItemRect(1, first));
    // The second entry of the second row: with four columns this is entry 5, and the band from the
    // top left corner must select 0, 1, 4 and 5.
    ASSERT_TRUE(m_grid->GetItemRect(columns + 1, sixthRow));
    const wxPoint start(first.GetRight() - 10, first.GetTop() + 2);
    // Gives the click on empty space something to clear.
    SelectOnly({columns * 2});
    Mouse(wxEVT_LEFT_DOWN, wxPoint(m_grid->GetClientSize().x - 3, 2));  // empty: clears
    EXPECT_EQ(m_grid->GetSelectedItemCount(), 0);
    Mouse(wxEVT_LEFT_UP, wxPoint(m_grid->GetClientSize().x - 3, 2));
    // A band between the cells' gaps: started on an empty margin, dragged over four cells.
    Mouse(wxEVT_LEFT_DOWN, wxPoint(2, 2));
    // Ends 20 pixels inside the last cell, so touching an entry is enough; the band need not
    // enclose it.
    Mouse(wxEVT_MOTION, sixthRow.GetTopLeft() + wxPoint(20, 20));
    Mouse(wxEVT_LEFT_UP, sixthRow.GetTopLeft() + wxPoint(20, 20));
    std::set<long> selected;
    for (long row = 0; row < m_grid->GetItemCount(); ++row)
        if (m_grid->GetItemState(row, wxLIST_STATE_SELECTED))
            selected.insert(row);
    EXPECT_EQ(selected, (std::set<long>{0, 1, long(columns), long(columns + 1)}));
    // With Ctrl, a second band adds its entries to these.
    wxRect last;
    ASSERT_TRUE(m_grid->GetItemRect(11, last));
    // Starts below and right of the last entry and ends 10 pixels inside it, so that neither its
    // left neighbour nor the row above is touched. Entry 11 joins the four already selected, which
    // makes five.
    Mouse(wxEVT_LEFT_DOWN, wxPoint(m_grid->GetClientSize().x - 3, last.GetBottom() + 3), true);
    Mouse(wxEVT_MOTION, last.GetTopLeft() + wxPoint(10, 10), true);
    Mouse(wxEVT_LEFT_UP, last.GetTopLeft() + wxPoint(10, 10), true);
    EXPECT_EQ(m_grid->GetSelectedItemCount(), 5);
    EXPECT_EQ(m_grid->GetItemState(11, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    // A capture kept after the button is released would go on sending the mouse to the grid.
    EXPECT_FALSE(m_grid->HasCapture());
}

TEST_F(ListKeys, TheViewStaysWhereThePersonScrolledWhileABatchLoads)
{
    m_frame->Show();
    // Recorded batches let the reports arrive in portions, with scrolling in between.
    RecordBatches();
    std::vector<wxString> paths;
    for (int i = 0; i < 90; ++i)
        paths.push_back(Picture(wxString::Format("a/%02d.png", i).ToStdString()));
    Drop(paths);
    ASSERT_EQ(m_batches.size(), 1u);
    const std::vector<CItem*> batch = m_batches[0];
    ThumbGrid& grid = m_frame->GetGrid();
    // Reports entries from `from` up to but not including `to`, then lets the grid lay out and
    // scroll before the caller looks at the view.
    const auto deliver = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            QueueReport(THUMB_READY, batch[i], batch[i]->m_path);
        wxTheApp->ProcessPendingEvents();
        wxYield();
    };
    // Left alone, the view follows the end.
    deliver(0, 30);
    const int followed = grid.GetViewStart().y;
    EXPECT_GT(followed, 0);
    wxMilliSleep(110);  // the title is brought up to date at most ten times a second
    deliver(30, 31);
    // 31 of the 90 have been reported, which leaves 59.
    EXPECT_EQ(m_frame->GetTitle(), "Nadu Image Rodivivaz 2.1 - 31 pictures, 59 loading");
    // Scrolled back to the top, it stays there.
    grid.Scroll(0, 0);
    deliver(31, 60);
    EXPECT_EQ(grid.GetViewStart().y, 0);
    // Scrolled to the end again, it follows again.
    grid.EnsureVisible(59);
    wxYield();
    deliver(60, 90);
    EXPECT_GT(grid.GetViewStart().y, followed);
    wxRect last;
    ASSERT_TRUE(grid.GetItemRect(89, last));
    // The lower edge of the last entry lies within the window, so the view followed all the way
    // and not just part of it.
    EXPECT_LE(last.GetBottom(), grid.GetClientSize().y);
    wxQueueEvent(m_frame, new LoadThumbEvent(THUMB_DONE, nullptr, wxString()));
    wxTheApp->ProcessPendingEvents();
    // No pause is needed here: the end of the batch updates the title at once.
    EXPECT_EQ(m_frame->GetTitle(), "Nadu Image Rodivivaz 2.1 - 90 pictures");
    Tool(ID_TOOL_CLEAR);
    EXPECT_EQ(m_frame->GetTitle(), "Nadu Image Rodivivaz 2.1");
}

}  // namespace
