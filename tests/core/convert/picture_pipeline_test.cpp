// One picture through the pipeline: a stop at any step is Cancelled and leaves no file.
#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/convert/picture_pipeline.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"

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
