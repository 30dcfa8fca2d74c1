// SPDX-License-Identifier: GPL-3.0-or-later
// One picture through the pipeline: a stop at any step is Cancelled and leaves no file.
#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/convert/picture_pipeline.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"
#include "support/natural_picture.h"

namespace fs = std::filesystem;

TEST(PicturePipeline, AStopAtAnyStepIsCancelledAndLeavesNoFile)
{
    const fs::path folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::PatternImage(1600, 1200, false), folder / "a.bmp",
                              imaging::ImageType::Bmp);
    for (const char* word : {"webp", "avif", "jxl", "png"}) {
        SCOPED_TRACE(word);
        PreparedRun run;
        run.params.m_format = imaging::FindOutputFormat(word);
        run.params.m_factor = 2;  // something to resize, as well
        const std::string output = (folder / (std::string("a.") + word)).string();
        // Stopped before it starts, and stopped while it works, whichever step that is.
        for (const bool atOnce : {true, false}) {
            std::atomic<bool> cancel{atOnce};
            std::thread stopper([&] { cancel = true; });
            imaging::StagedFile staged;
            const imaging::Status s =
                StagePicture((folder / "a.bmp").string(), output, run, &cancel, staged);
            stopper.join();
            if (s) {
                // The whole picture was done before the flag was seen: a finished file.
                EXPECT_FALSE(atOnce);
                staged.Discard();
                continue;
            }
            EXPECT_EQ(s.Code(), imaging::ErrorCode::Cancelled) << s.Message();
            EXPECT_FALSE(staged.IsStaged());
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    }
}

// A file size to aim at: the file is never over it and lands close under it, or the picture
// fails with the size the lowest quality reached and nothing is written.
TEST(PicturePipeline, AimsAtAFileSizeFromBelow)
{
    const fs::path folder = testsupport::FreshFolder();
    // A small picture searched on itself, and one large enough to be searched on a sample of
    // its bands first.
    const struct {
        const char* name;
        uint32_t width, height;
        uint64_t limits[2];
    } pictures[] = {{"a", 512, 384, {20000, 60000}}, {"b", 1600, 1000, {120000, 300000}}};
    for (const auto& p : pictures) {
        const fs::path source = folder / (std::string(p.name) + ".png");
        testsupport::WritePicture(testsupport::NaturalPicture(p.width, p.height), source,
                                  imaging::ImageType::Png);
        for (const char* word : {"jpg", "webp"}) {
            for (const uint64_t limit : p.limits) {
                SCOPED_TRACE(std::string(p.name) + " " + word + " " + std::to_string(limit));
                PreparedRun run;
                run.params.m_format = imaging::FindOutputFormat(word);
                run.params.m_maxBytes = limit;
                const fs::path out = folder / (std::string(p.name) + "." + word);
                ASSERT_TRUE(static_cast<bool>(ConvertPicture(source.string(), out, run)));
                const uint64_t size = fs::file_size(out);
                EXPECT_LE(size, limit);
                EXPECT_GE(size * 10, limit * 8);  // within a fifth below, on these pictures
                fs::remove(out);
            }
        }
    }
    PreparedRun tiny;
    tiny.params.m_format = imaging::FindOutputFormat("jpg");
    tiny.params.m_maxBytes = 100;
    const imaging::Status s =
        ConvertPicture((folder / "a.png").string(), (folder / "tiny.jpg").string(), tiny);
    EXPECT_EQ(s.Code(), imaging::ErrorCode::TooLarge);
    EXPECT_NE(s.Message().find("even at quality 1 the file is "), std::string::npos) << s.Message();
    EXPECT_FALSE(fs::exists(folder / "tiny.jpg"));
}
