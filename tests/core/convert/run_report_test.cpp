// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a run, as the command line's --report and the window's "Save report" write it,
// and the folder walk both use for the pictures under a folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_run.h"
#include "core/convert/picture_walk.h"
#include "core/convert/run_report.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

TEST(RunReport, OneTabSeparatedLineASourceWithItsResultReasonOutputAndTime)
{
    EntryResult failed;
    failed.status = imaging::Status::Fail(imaging::ErrorCode::Corrupt, "png: bad\nchunk");
    failed.milliseconds = 12.4;
    EntryResult skipped;
    skipped.skipped = "'out/b.png' exists";
    EntryResult written;
    written.milliseconds = 7.6;
    written.output = "out/20x10.png";  // named as it was made
    const std::vector<Outcome> outcomes = {OutcomeOf(failed), OutcomeOf(skipped),
                                           OutcomeOf(written)};
    EXPECT_EQ(MakeReport({"in/a\tb.png", "in/b.png", "in/c.png", "in/d.png"},
                         {"out/a\tb.png", "out/b.png", "out/20x10.png", "out/d.png"}, outcomes),
              "in/a\\tb.png\tfailed\tpng: bad\\nchunk\tout/a\\tb.png\t12\n"
              "in/b.png\tskipped\t'out/b.png' exists\tout/b.png\t0\n"
              "in/c.png\tconverted\t\tout/20x10.png\t8\n"
              "in/d.png\tnot converted\t\tout/d.png\t0\n");

    const fs::path folder = testsupport::MakeFolderForTest("report_");
    ASSERT_TRUE(testsupport::WriteBytes(folder / "report.tsv", "old"));
    ASSERT_TRUE(WriteReport((folder / "report.tsv").string(), {"in/a.png"}, {"out/a.png"}, {}));
    EXPECT_EQ(fs::file_size(folder / "report.tsv"),
              std::string("in/a.png\tnot converted\t\tout/a.png\t0\n").size());
    // A report that cannot be written says so and leaves no file.
    const imaging::Status s =
        WriteReport((folder / "missing" / "report.tsv").string(), {"a.png"}, {"b.png"}, {});
    EXPECT_FALSE(s);
    EXPECT_EQ(s.Message().rfind("report: ", 0), 0u) << s.Message();
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(PictureWalk, FindsThePicturesUnderAFolderSortedWithoutHiddenOnesOrTheOutputFolder)
{
    const fs::path top = testsupport::MakeFolderForTest("walk_");
    for (const char* name : {"b/2.png", "a.JPG", "b/1.tif", "out/old.png", "notes.txt",
                             ".hidden.png", ".thumbnails/t.png", "b/.cache/c.jpg", "c/d/e.webp"}) {
        fs::create_directories((top / name).parent_path());
        ASSERT_TRUE(testsupport::WriteBytes(top / name, "x"));
    }
    const auto found = [&](const std::vector<std::string>& paths, bool walk) {
        std::vector<std::string> names;
        for (const PicturePath& p : ExpandFolders(paths, walk, (top / "out").string()))
            names.push_back(fs::path(p.path).lexically_relative(top).string() + "|" + p.subfolder +
                            (p.error.empty() ? "" : "|" + p.error));
        return names;
    };
    EXPECT_EQ(found({top.string()}, true),
              (std::vector<std::string>{"a.JPG|", "b/1.tif|b", "b/2.png|b", "c/d/e.webp|c/d"}));
    // A hidden folder given by name is walked; a path given is kept as it is, folder or not.
    EXPECT_EQ(found({(top / ".thumbnails").string(), (top / ".hidden.png").string()}, true),
              (std::vector<std::string>{".thumbnails/t.png|", ".hidden.png|"}));
    EXPECT_EQ(found({(top / "b").string()}, false), (std::vector<std::string>{"b|"}));
}
