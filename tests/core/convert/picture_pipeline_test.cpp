// SPDX-License-Identifier: GPL-3.0-or-later
// One picture through the pipeline: a stop at any step is Cancelled and leaves no file.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/convert/picture_pipeline.h"
#include "core/convert/picture_size.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"
#include "support/dng_file.h"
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

// A camera raw file made at most half its size is developed at half its size, then resized to
// exactly what the settings say, close to the whole development resized; a size beyond half on
// either side is developed whole.
TEST(PicturePipeline, RawFilesAtHalfTheirSizeOrLessAreDevelopedAtHalfSize)
{
    const fs::path folder = testsupport::FreshFolder();
    const imaging::Image picture = testsupport::PatchPicture(240, 160);
    testsupport::DngSpec spec;
    spec.picture = &picture;
    spec.orientation = 6;  // upright 160 x 240
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    const std::string source = (folder / "shot.dng").string();
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(dng.data()), std::streamsize(dng.size()));
    imaging::Image whole;
    ASSERT_TRUE(LoadPicture(source, whole));
    ASSERT_EQ(whole.Width(), 160u);
    const struct {
        const char* what;
        bool useFactor;
        double factor;
        long width, height;
        bool keepAspect, half;
    } cases[] = {
        {"factor 0.5", true, 0.5, 0, 0, false, true},
        {"factor 0.3", true, 0.3, 0, 0, false, true},
        {"factor 0.6", true, 0.6, 0, 0, false, false},
        {"fitted into 60 x 60", false, 1, 60, 60, true, true},
        {"70 x 130, the aspect not kept", false, 1, 70, 130, false, false},
        {"unchanged", true, 1, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreparedRun run;
        run.params.m_format = imaging::FindOutputFormat("png");
        run.params.m_useFactor = c.useFactor;
        run.params.m_factor = c.factor;
        run.params.m_width = c.width;
        run.params.m_height = c.height;
        run.params.m_keepAspect = c.keepAspect;
        imaging::Image loaded;
        ASSERT_TRUE(LoadPicture(source, loaded, nullptr, &run.params));
        EXPECT_EQ(loaded.Width() == 80, c.half) << loaded.Width();
        imaging::Image made;
        ASSERT_TRUE(PreparePicture(source, run, made));
        const SizePlan plan = PlanSize(run.params, 160, 240);
        ASSERT_EQ(made.Width(), uint32_t(plan.resize ? plan.width : 160));
        ASSERT_EQ(made.Height(), uint32_t(plan.resize ? plan.height : 240));
        imaging::Image expected;
        ASSERT_TRUE(MakePicture(whole, source, run, expected));
        double difference = 0;
        for (uint32_t y = 0; y < made.Height(); ++y)
            for (size_t i = 0; i < made.RowBytes(); ++i)
                difference += std::abs(int(made.Row(y)[i]) - int(expected.Row(y)[i]));
        EXPECT_LT(difference / (double(made.Height()) * made.RowBytes()), 4.0);
    }
}
