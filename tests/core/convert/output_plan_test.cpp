// SPDX-License-Identifier: GPL-3.0-or-later
// Planning the output paths of a run: numbering, sources never replaced, existing files.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/output_plan.h"
#include "core/picture_files.h"

namespace fs = std::filesystem;

// Checks how the output paths of a run are settled before anything is written. OutputPathFor and
// NumberedPath build single names. PlanOutputs compares the path each entry wants with the sources
// of the other entries, the outputs of the run and, depending on the policy, the files on disk,
// and numbers a path that is taken. Under Overwrite::Ask a callback decides about each existing
// file. The plan has one element per entry, in the order of the entries.
TEST(OutputPlan, NamesEachEntryByItsBaseNameAndTheFormatWord)
{
    EXPECT_EQ(OutputPathFor("out", "photo.JPG", "png"), "out/photo.png");
    // The slash is added even if the folder already ends in one, and only the last extension is
    // replaced.
    EXPECT_EQ(OutputPathFor("out/", "b.c.jpg", "bmp"), "out//b.c.bmp");
    EXPECT_EQ(OutputPathFor("out", "noext", "jpg"), "out/noext.jpg");
    EXPECT_EQ(NumberedPath("dir/photo.png", 3), "dir/photo_3.png");
    // The dot belongs to the folder and starts no extension, so the number goes at the very end.
    EXPECT_EQ(NumberedPath("d.x/photo", 1), "d.x/photo_1");
}

TEST(OutputPlan, NumbersWhatWouldReplaceAnotherEntrysFileOrOutput)
{
    const auto folder = testsupport::FreshFolder();
    for (const char* name : {"a.jpg", "a.png", "a_1.png", "b.bmp", "out/old.png"}) {
        fs::create_directories((folder / name).parent_path());
        testsupport::WriteText(folder / name, "x");
    }
    // link.png and a.png are one file under two names, so comparing the spelling of the paths is
    // not enough.
    fs::create_symlink(folder / "a.png", folder / "link.png");
    auto at = [&](const char* name) { return (folder / name).string(); };
    // Under Always a.jpg may replace a_1.png on disk, but where a_1.png is itself a source it
    // moves on to a_2.png. Under Rename old_1.png is not on disk yet but already goes to the first
    // entry, so the second gets old_1_1.png. Two spellings of one folder clash all the same, and
    // the numbered path keeps the spelling its entry came with.
    const struct {
        const char* what;
        std::vector<PlanEntry> entries;
        Overwrite policy;
        std::vector<std::string> expected;
        std::vector<bool> renamed;
    } cases[] = {
        {"onto another entry's source",
         {{at("a.jpg"), at("a.png")}, {at("a.png"), at("a.png")}},
         Overwrite::Always,
         {at("a_1.png"), at("a.png")},  // a_1.png is no entry's file: it may be replaced
         {true, false}},
        {"in place stays", {{at("a.png"), at("a.png")}}, Overwrite::Always, {at("a.png")}, {false}},
        {"a file outside the run may be replaced",
         {{at("a.jpg"), at("a.png")}},
         Overwrite::Always,
         {at("a.png")},
         {false}},
        {"through a link",
         {{at("b.bmp"), at("a.png")}, {at("link.png"), at("link.png")}},
         Overwrite::Always,
         {at("a_1.png"), at("link.png")},
         {true, false}},
        {"numbered names skip sources and other outputs",
         {{at("a.jpg"), at("a.png")}, {at("a.png"), at("a.png")}, {at("a_1.png"), at("a_1.png")}},
         Overwrite::Always,
         {at("a_2.png"), at("a.png"), at("a_1.png")},
         {true, false, false}},
        {"two entries of one base name into another folder",
         {{at("a.jpg"), at("out/a.png")}, {at("a.png"), at("out/a.png")}},
         Overwrite::Always,
         {at("out/a.png"), at("out/a_1.png")},
         {false, true}},
        {"the same folder spelled twice",
         {{at("a.jpg"), at("out/a.png")}, {at("a.png"), at("out/../out/./a.png")}},
         Overwrite::Always,
         {at("out/a.png"), at("out/../out/./a_1.png")},
         {false, true}},
        {"never: an existing output is skipped",
         {{at("a.jpg"), at("out/old.png")}},
         Overwrite::Never,
         {at("out/old.png")},
         {false}},
        {"rename: beside the existing file, first come first served",
         {{at("a.jpg"), at("out/old.png")}, {at("b.bmp"), at("out/old_1.png")}},
         Overwrite::Rename,
         {at("out/old_1.png"), at("out/old_1_1.png")},
         {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PlannedOutput> plan = PlanOutputs(c.entries, c.policy);
        ASSERT_EQ(plan.size(), c.expected.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].path, c.expected[i]) << i;
            EXPECT_EQ(plan[i].renamed, c.renamed[i]) << i;
            // The one Never case meets an existing file, so it alone has a reason to skip; its
            // path is still filled in.
            EXPECT_EQ(plan[i].skipReason.empty(), c.policy != Overwrite::Never) << i;
        }
    }
}

// The flag is set before the call, so planning is cut short from the start. The plan still has
// 1000 elements, so a caller can go on using the index of an entry in it.
TEST(OutputPlan, StopsWhenAskedToWithThePlanSoFar)
{
    const std::vector<PlanEntry> entries(1000, PlanEntry{"/nonexistent/a.jpg", "/tmp/x/a.png"});
    std::atomic<bool> stop{true};
    const std::vector<PlannedOutput> plan = PlanOutputs(entries, Overwrite::Always, &stop);
    EXPECT_EQ(plan.size(), entries.size());
}

TEST(OutputPlan, AsksAboutEachExistingFileAndFollowsTheAnswer)
{
    const auto folder = testsupport::FreshFolder();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "out/a.png", "out/b.png", "out/c.png"}) {
        fs::create_directories((folder / name).parent_path());
        testsupport::WriteText(folder / name, "x");
    }
    auto at = [&](const char* name) { return (folder / name).string(); };
    std::vector<std::string> asked;
    const std::vector<PlannedOutput> plan =
        PlanOutputs({{at("a.jpg"), at("out/a.png")},
                     {at("b.jpg"), at("out/b.png")},
                     {at("c.jpg"), at("out/c.png")},
                     {at("a.jpg"), at("out/new.png")}},
                    Overwrite::Ask, nullptr, [&](const std::string& path) {
                        asked.push_back(fs::path(path).filename().string());
                        // The path is recorded first, so the size is 1 for a.png, 2 for b.png and
                        // 3 for c.png, which are replaced, skipped and renamed in turn.
                        return asked.size() == 1   ? Overwrite::Always
                               : asked.size() == 2 ? Overwrite::Never
                                                   : Overwrite::Rename;
                    });
    EXPECT_EQ(asked, (std::vector<std::string>{"a.png", "b.png", "c.png"}));  // not new.png
    EXPECT_EQ(plan[0].path, at("out/a.png"));
    EXPECT_NE(plan[1].skipReason, "");
    EXPECT_EQ(plan[2].path, at("out/c_1.png"));
    EXPECT_EQ(plan[3].path, at("out/new.png"));
}
