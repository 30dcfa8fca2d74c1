// SPDX-License-Identifier: GPL-3.0-or-later
// A decode in a child process: its picture and metadata come back whole, its failure with its
// reason, its fault as a failure of that file, and a stop kills it.
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "imaging/child_decode.h"

namespace {

using imaging::ErrorCode;
using imaging::Image;
using imaging::Status;

// One image serves all three calls, so the picture left by the first lets the later IsValid checks
// show that a failure clears it.
TEST(ChildDecode, GivesThePictureTheFailureOrTheFaultOfTheChild)
{
    const imaging::DecodeOptions opt;
    Image image;
    Status s = imaging::DecodeInChild(
        [](Image& made) {
            if (Status a = made.Allocate(5, 3, true); !a)
                return a;
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < 5; ++x) {
                    // The largest values, 160 at x = 4 and 140 at y = 2, fit a byte; that corner
                    // pixel, with alpha 4 + 2 = 6, is checked below.
                    made.SetPixel(x, y, {uint8_t(x * 40), uint8_t(y * 70), 9});
                    made.AlphaRow(y)[x] = uint8_t(x + y);
                }
            made.SetSourceSize(10, 6);
            made.Meta().exif = {1, 2, 3};
            made.Meta().note = "raw: only the preview";
            return Status::Ok();
        },
        opt, "raw", image);
    ASSERT_TRUE(s) << s.Message();
    ASSERT_EQ(image.Width(), 5u);
    EXPECT_EQ(image.SourceWidth(), 10u);
    EXPECT_EQ(image.GetPixel(4, 2), (imaging::Rgb{160, 140, 9}));
    EXPECT_EQ(image.AlphaRow(2)[4], 6);
    EXPECT_EQ(image.Meta().exif, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(image.Meta().note, "raw: only the preview");

    // The reason already starts with "raw: " and must come back unchanged, without a second
    // prefix.
    s = imaging::DecodeInChild(
        [](Image&) { return Status::Fail(ErrorCode::Truncated, "raw: the data ends early"); }, opt,
        "raw", image);
    EXPECT_EQ(s.Code(), ErrorCode::Truncated);
    EXPECT_EQ(s.Message(), "raw: the data ends early");
    EXPECT_FALSE(image.IsValid());

    // abort() raises SIGABRT, signal 6 on Linux; run in this process, it would end the whole test
    // program.
    s = imaging::DecodeInChild([](Image&) -> Status { std::abort(); }, opt, "raw", image);
    EXPECT_EQ(s.Code(), ErrorCode::Corrupt);
    EXPECT_EQ(s.Message(), "raw: the decoder failed on this file (signal 6)");
    EXPECT_FALSE(image.IsValid());
}

TEST(ChildDecode, AStopKillsTheChild)
{
    std::atomic<bool> cancel{false};
    imaging::DecodeOptions opt;
    opt.cancel = &cancel;
    // DecodeInChild blocks its caller, so the flag has to be set from another thread.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    Image image;
    const Status s = imaging::DecodeInChild(
        [](Image&) -> Status {
            // The loop never returns or looks at the flag, so only ending the child from outside
            // lets the call finish.
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        opt, "raw", image);
    // Joined before cancel goes out of scope; destroying a joinable thread would call
    // std::terminate.
    stopper.join();
    EXPECT_EQ(s.Code(), ErrorCode::Cancelled);
}

}  // namespace
