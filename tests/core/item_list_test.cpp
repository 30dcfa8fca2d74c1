// SPDX-License-Identifier: GPL-3.0-or-later
// The image list model: accepting files, duplicate answers, unique names, removal, observers.
#include <functional>

#include <gtest/gtest.h>

#include "core/item_list.h"
#include <wx/image.h>

namespace {

// Answers duplicate questions from a script and records every notification.
class ScriptedObserver : public IObserver {
public:
    // Stands in for the dialog. The question is recorded first, then duringQuestion may change the
    // model, and only then is the next scripted answer taken, so the model has to cope with a list
    // that changed while it waited.
    DuplicateAnswer OnDuplicateFile(const wxString& name) override
    {
        asked.push_back(name);
        if (duringQuestion)
            duringQuestion();
        // A question beyond the script fails the test and cancels the batch. Tests that expect no
        // question therefore just leave the script empty.
        if (next >= answers.size()) {
            ADD_FAILURE() << "unexpected question about " << name;
            return {DUPLICATE_CANCEL, false};
        }
        const auto [choice, applyToAll] = answers[next++];
        return {static_cast<DuplicateChoice>(choice), applyToAll};
    }
    // Keeps only the length of the list after each change, so one entry here stands for one
    // notification.
    void OnListChanged(const std::vector<CItem*>& items) override
    {
        changes.push_back(items.size());
    }
    void OnConvertProgress(int, const imaging::Status&) override {}

    std::vector<std::pair<int, bool>> answers;
    // Runs while the question is open, as the events a real dialog's loop delivers would.
    std::function<void()> duringQuestion;
    // Never goes back, so a test that needs more answers later must append them; a fresh list
    // would be read from this index on.
    size_t next = 0;
    std::vector<wxString> asked;
    std::vector<size_t> changes;
};

class ImageList : public testing::Test {
protected:
    // Each test gets a new fixture, so list, script and records start empty.
    void SetUp() override { model.AddObserver(&observer); }

    // Adds the paths as a batch and commits every new entry, as a window whose thumbnails all
    // load would; returns the batch.
    std::vector<CItem*> AddAndCommit(std::initializer_list<const char*> paths)
    {
        wxArrayString array;
        for (const char* p : paths)
            array.Add(p);
        // The batch holds new entries, which are not in the list yet, and replaced ones, which
        // already are. Ignored files and those from a cancel on are not in it.
        std::vector<CItem*> batch = model.AddFiles(array);
        // A replaced entry keeps its place in the list, so adding it here would list it twice.
        for (CItem* item : batch)
            if (!item->m_replaced)
                model.AddItem(item);
        return batch;
    }
    // Gives the names in list order, so comparisons check the order too.
    std::vector<wxString> Names() const
    {
        std::vector<wxString> names;
        for (CItem* item : model.GetItems())
            names.push_back(item->m_name);
        return names;
    }

    CItemList model;
    ScriptedObserver observer;
};

TEST_F(ImageList, AcceptsKnownExtensionsInAnyCaseAndSkipsTheRest)
{
    AddAndCommit({"/p/a.JPG", "/p/b.tiff", "/p/c.psd", "/p/noext", "/p/d.jpeg", "/p/e.pgm",
                  "/p/f.ppm", "/p/g.txt", "/p/h.j2c", "/p/i.HEIC", "/p/k.webp", "/p/l.Gif"});
    // Files of unknown type, such as c.psd and noext, are left out without a question, and the
    // kept names retain their spelling.
    EXPECT_EQ(Names(), (std::vector<wxString>{"a.JPG", "b.tiff", "d.jpeg", "e.pgm", "f.ppm",
                                              "h.j2c", "i.HEIC", "k.webp", "l.Gif"}));
    EXPECT_TRUE(observer.asked.empty());
}

TEST_F(ImageList, NamesDifferingInCaseAreNotDuplicatesButOtherFoldersAre)
{
    // Names are compared by exact spelling and without the folder: Photo.jpg and photo.jpg can
    // live together, while /q/photo.jpg clashes with /p/photo.jpg.
    AddAndCommit({"/p/Photo.jpg", "/p/photo.jpg"});
    EXPECT_TRUE(observer.asked.empty());
    observer.answers = {{DUPLICATE_IGNORE, false}};
    AddAndCommit({"/q/photo.jpg"});
    EXPECT_EQ(observer.asked, (std::vector<wxString>{"photo.jpg"}));
    EXPECT_EQ(model.GetItems().size(), 2u);
}

TEST_F(ImageList, RenameCountsUpAndKeepsTheExtensionCase)
{
    AddAndCommit({"/p/photo.jpg", "/p/IMG.JPG"});
    // One answer for each clash: /q/photo.jpg becomes photo_1.jpg, /r/photo.jpg finds that taken
    // and becomes photo_2.jpg, and IMG.JPG counts on its own from 1.
    observer.answers = {
        {DUPLICATE_RENAME, false}, {DUPLICATE_RENAME, false}, {DUPLICATE_RENAME, false}};
    AddAndCommit({"/q/photo.jpg"});
    AddAndCommit({"/r/photo.jpg", "/r/IMG.JPG"});
    EXPECT_EQ(Names(), (std::vector<wxString>{"photo.jpg", "IMG.JPG", "photo_1.jpg", "photo_2.jpg",
                                              "IMG_1.JPG"}));
}

TEST_F(ImageList, TwoFilesOfOneNameInOneBatchGetDifferentNames)
{
    wxArrayString paths;
    paths.Add("/a/x.png");
    paths.Add("/b/x.png");
    // Calls AddFiles directly, so the entries stay in loading. A clash inside a batch is settled
    // by renaming without a question; the script is empty, so one would fail the test.
    const std::vector<CItem*> batch = model.AddFiles(paths);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]->m_name, "x.png");
    EXPECT_EQ(batch[1]->m_name, "x_1.png");
    // A second batch loading at the same time does not take a name still loading either.
    wxArrayString more;
    more.Add("/c/x.png");
    const std::vector<CItem*> second = model.AddFiles(more);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->m_name, "x_2.png");
    // A null picture means that the file could not be loaded. The entry was not in the list yet,
    // so it is dropped and batch[1] must not be used any more.
    EXPECT_EQ(model.TakeThumbReport(batch[1], "/b/x.png", nullptr), ThumbOutcome::Dropped);
    model.AddItem(batch[0]);
    model.AddItem(second[0]);
    // The second file keeps x_2.png although x_1.png never came in: names are given once and not
    // closed up.
    EXPECT_EQ(Names(), (std::vector<wxString>{"x.png", "x_2.png"}));
}

TEST_F(ImageList, ReplaceRepointsTheHeldEntryInPlace)
{
    AddAndCommit({"/p/a.png", "/p/b.png", "/p/c.png"});
    CItem* held = model.FindByName("b.png");
    observer.answers = {{DUPLICATE_REPLACE, false}};
    const std::vector<CItem*> batch = AddAndCommit({"/q/b.png"});
    ASSERT_EQ(batch.size(), 1u);
    // The same object is handed back with a new path, so pointers to the entry stay good and its
    // place in the order does not move.
    EXPECT_EQ(batch[0], held);
    EXPECT_TRUE(held->m_replaced);
    EXPECT_EQ(held->m_path, "/q/b.png");
    EXPECT_EQ(Names(), (std::vector<wxString>{"a.png", "b.png", "c.png"}));
}

TEST_F(ImageList, TheNameIndexFollowsRenameReplaceRemoveAndClear)
{
    AddAndCommit({"/p/a.png", "/p/b.png", "/p/c.png"});
    // The first answer is for /q/a.png and the second for /q/b.png; the later additions must not
    // ask, which the unchanged count of 2 shows.
    observer.answers = {{DUPLICATE_RENAME, false}, {DUPLICATE_REPLACE, false}};
    AddAndCommit({"/q/a.png"});
    ASSERT_TRUE(model.FindByName("a_1.png"));
    EXPECT_EQ(model.FindByName("a_1.png")->m_path, "/q/a.png");
    CItem* b = model.FindByName("b.png");
    AddAndCommit({"/q/b.png"});
    EXPECT_EQ(model.FindByName("b.png"), b);
    EXPECT_EQ(b->m_path, "/q/b.png");

    // A removed name is free again; the others stay taken.
    model.RemoveItems({model.FindByName("a.png")});
    EXPECT_EQ(model.FindByName("a.png"), nullptr);
    AddAndCommit({"/r/a.png"});
    EXPECT_EQ(observer.asked.size(), 2u);
    EXPECT_EQ(model.FindByName("a.png")->m_path, "/r/a.png");
    wxString name = "a_1.png";
    // The suffix goes behind the whole name, so a taken a_1.png gives a_1_1.png and not a_2.png.
    model.MakeUniqueName(name);
    EXPECT_EQ(name, "a_1_1.png");

    model.Clear();
    for (const char* gone : {"a.png", "a_1.png", "b.png", "c.png"})
        EXPECT_EQ(model.FindByName(gone), nullptr) << gone;
    // Both names were taken before the Clear, so a question here would mean that the index still
    // held them.
    AddAndCommit({"/s/a_1.png", "/s/b.png"});
    EXPECT_EQ(observer.asked.size(), 2u);
    EXPECT_EQ(Names(), (std::vector<wxString>{"a_1.png", "b.png"}));
}

TEST_F(ImageList, ApplyToAllHoldsForTheRestOfTheBatchOnly)
{
    AddAndCommit({"/p/a.png", "/p/b.png", "/p/c.png"});
    observer.answers = {{DUPLICATE_REPLACE, true}};
    const std::vector<CItem*> batch =
        AddAndCommit({"/q/a.png", "/q/new.png", "/q/b.png", "/q/c.png"});
    // One Replace answers for a.png, b.png and c.png; new.png clashes with nothing and comes in as
    // usual, which makes four entries in the batch.
    EXPECT_EQ(observer.asked.size(), 1u);
    EXPECT_EQ(batch.size(), 4u);
    observer.answers.push_back({DUPLICATE_IGNORE, false});
    AddAndCommit({"/r/a.png"});
    EXPECT_EQ(observer.asked.size(), 2u);  // asked again in the next batch
}

TEST_F(ImageList, CancelAtTheThirdOfFiveKeepsTheFirstTwo)
{
    // Only c.png is held, so the first two files pass without a question and the third one asks.
    AddAndCommit({"/p/c.png"});
    observer.answers = {{DUPLICATE_CANCEL, false}};
    const std::vector<CItem*> batch =
        AddAndCommit({"/q/a.png", "/q/b.png", "/q/c.png", "/q/d.png", "/q/e.png"});
    // The cancel stops the batch but does not take back a.png and b.png; d.png and e.png are not
    // looked at, though their names are free.
    EXPECT_EQ(batch.size(), 2u);
    EXPECT_EQ(Names(), (std::vector<wxString>{"c.png", "a.png", "b.png"}));
}

TEST_F(ImageList, RemoveAndClearNotifyAsTheyShould)
{
    AddAndCommit({"/p/a.png", "/p/b.png", "/p/c.png", "/p/d.png"});
    model.RemoveItems({});
    // Removing nothing tells nobody, and neither did the four additions before it.
    EXPECT_TRUE(observer.changes.empty());
    // A copy, so the pointers can be picked by position while the removal changes the list.
    std::vector<CItem*> items = model.GetItems();
    model.RemoveItems({items[0], items[2]});
    // Two entries removed in one call give one notification, sent with the two that are left.
    EXPECT_EQ(observer.changes, (std::vector<size_t>{2}));
    EXPECT_EQ(Names(), (std::vector<wxString>{"b.png", "d.png"}));
    EXPECT_EQ(model.FindByName("a.png"), nullptr);
    CItem stranger;
    // The object lives on the stack, so the model must find out that it doesn't hold it before
    // freeing anything. It also sends no notification.
    model.RemoveItem(&stranger);  // not held: left alone
    EXPECT_EQ(model.GetItems().size(), 2u);
    model.Clear();
    model.Clear();
    // Clear notifies even when the list is already empty, hence the second 0.
    EXPECT_EQ(observer.changes, (std::vector<size_t>{2, 0, 0}));
    EXPECT_TRUE(model.GetItems().empty());
}

// Reports arrive in any order against any answers; an entry must never be used after the
// model let go of it (the sanitizer builds run these).
TEST_F(ImageList, ReportsAboutOneEntryFromTwoReplacingBatchesInEitherOrder)
{
    const wxImage picture(100, 80);
    AddAndCommit({"/p/x.png", "/p/y.png"});
    CItem* x = model.FindByName("x.png");
    observer.answers = {{DUPLICATE_REPLACE, false}, {DUPLICATE_REPLACE, false}};
    AddAndCommit({"/big/x.png"});
    // Both reports are now open for one entry, and its path is that of the later file.
    AddAndCommit({"/broken/x.png"});
    // The broken file reports first: the entry leaves the list; the big file's report later
    // finds nothing to refresh.
    EXPECT_EQ(model.TakeThumbReport(x, "/broken/x.png", nullptr), ThumbOutcome::Removed);
    EXPECT_EQ(Names(), (std::vector<wxString>{"y.png"}));
    EXPECT_EQ(observer.changes, (std::vector<size_t>{1}));
    // The pointer now serves only to name the entry, so the model has to look it up before reading
    // anything through it.
    EXPECT_EQ(model.TakeThumbReport(x, "/big/x.png", &picture), ThumbOutcome::Dropped);

    CItem* y = model.FindByName("y.png");
    // Two answers are used up by now, so the new ones go behind them.
    observer.answers.insert(observer.answers.end(), 2, {DUPLICATE_REPLACE, false});
    AddAndCommit({"/big/y.png"});
    AddAndCommit({"/broken/y.png"});
    // The other order: the stale report of the first Replace changes nothing.
    EXPECT_EQ(model.TakeThumbReport(y, "/big/y.png", &picture), ThumbOutcome::Dropped);
    // A report counts only if its path is still the entry's own: /big/y.png was overtaken by
    // /broken/y.png, whose failure then removes the entry.
    EXPECT_EQ(model.TakeThumbReport(y, "/broken/y.png", nullptr), ThumbOutcome::Removed);
    EXPECT_TRUE(model.GetItems().empty());
}

TEST_F(ImageList, AnEntryRemovedWhileItsQuestionIsOpenIsNeverTouchedAfterTheAnswer)
{
    AddAndCommit({"/p/x.png"});
    observer.answers = {{DUPLICATE_REPLACE, false}, {DUPLICATE_REPLACE, false}};
    // Leaves the entry in the list with its path at /broken/x.png and the report on that file
    // still open.
    const std::vector<CItem*> first = AddAndCommit({"/broken/x.png"});
    ASSERT_EQ(first.size(), 1u);
    CItem* x = first[0];
    // While the second question is open, the report of the first Replace removes the entry.
    observer.duringQuestion = [&] {
        observer.duringQuestion = nullptr;
        EXPECT_EQ(model.TakeThumbReport(x, "/broken/x.png", nullptr), ThumbOutcome::Removed);
    };
    wxArrayString again;
    again.Add("/good/x.png");
    const std::vector<CItem*> second = model.AddFiles(again);
    // The answer finds the name free again: the file comes in as a new entry.
    ASSERT_EQ(second.size(), 1u);
    // The answer was Replace, but there is nothing left to replace, so the file must not be marked
    // as replaced.
    EXPECT_FALSE(second[0]->m_replaced);
    EXPECT_EQ(second[0]->m_path, "/good/x.png");
    EXPECT_EQ(second[0]->m_name, "x.png");
    const wxImage picture(100, 80);
    // A report with a picture puts a loading entry into the list by itself, so no AddItem is
    // needed.
    EXPECT_EQ(model.TakeThumbReport(second[0], "/good/x.png", &picture), ThumbOutcome::Added);
    EXPECT_EQ(Names(), (std::vector<wxString>{"x.png"}));
}

TEST_F(ImageList, ClearDropsTheEntriesStillLoading)
{
    AddAndCommit({"/p/a.png"});
    wxArrayString paths;
    paths.Add("/q/b.png");
    paths.Add("/q/a.png");  // a duplicate, renamed
    observer.answers = {{DUPLICATE_RENAME, false}};
    // Both entries are still loading: b.png under its own name and the second file as a_1.png.
    const std::vector<CItem*> batch = model.AddFiles(paths);
    ASSERT_EQ(batch.size(), 2u);
    model.Clear();
    const wxImage picture(100, 80);
    // The picture did load, but the entry was let go by Clear, so the late report must not bring
    // it back.
    EXPECT_EQ(model.TakeThumbReport(batch[0], "/q/b.png", &picture), ThumbOutcome::Dropped);
    EXPECT_EQ(model.TakeThumbReport(batch[1], "/q/a.png", &picture), ThumbOutcome::Dropped);
    EXPECT_TRUE(model.GetItems().empty());
    // Their names are free again.
    AddAndCommit({"/r/a_1.png"});
    // The only scripted answer is used up, so a name still held would have asked and failed the
    // test.
    EXPECT_EQ(Names(), (std::vector<wxString>{"a_1.png"}));
}

}  // namespace
