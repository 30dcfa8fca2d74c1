// SPDX-License-Identifier: GPL-3.0-or-later
// An animation through the pipeline: every frame resized and watermarked as the first is, and
// written as an animation to GIF and WebP; as its first frame elsewhere and when asked to.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/convert/animation_pipeline.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

namespace fs = std::filesystem;

namespace {

using imaging::Animation;
using imaging::Rgb;

// Six frames of 64 x 40 of a moving white bar on a ramp, each shown 20 ms longer.
Animation Bars()
{
    Animation animation;
    animation.width = 64;
    animation.height = 40;
    animation.loopCount = 2;
    // Frame f has its bar at columns 8 * (f + 1) to 8 * (f + 1) + 7: 8 to 15 in frame 0, 48 to 55
    // in frame 5. No two frames are alike, so a repeated or swapped frame shows up in a comparison
    // of pixels.
    for (uint32_t f = 0; f < 6; ++f) {
        imaging::AnimationFrame frame;
        // Delays run 60, 80, ... 160 ms. All are whole hundredths of a second, the unit GIF
        // stores, so they survive a GIF file without rounding.
        frame.delayMs = 60 + 20 * f;
        EXPECT_TRUE(frame.image.Allocate(64, 40, false));
        // The ramp stays within a byte: x * 4 reaches 252 and y * 6 reaches 234.
        for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                frame.image.SetPixel(x, y,
                                     x / 8 == f + 1 ? Rgb{255, 255, 255}
                                                    : Rgb{uint8_t(x * 4), uint8_t(y * 6), 90});
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}

Animation Decode(const fs::path& path)
{
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(path.string());
    Animation animation;
    // ASSERT_TRUE can't be used in a function that returns a value, so a failed decode is recorded
    // and the caller still gets an animation. Callers therefore assert the frame count before they
    // index frames.
    EXPECT_TRUE(static_cast<bool>(imaging::DecodeFrames(bytes.data(), bytes.size(), {}, animation)))
        << path;
    return animation;
}

}  // namespace

TEST(AnimationPipeline, EveryFrameIsResizedAndWatermarkedAlike)
{
    const fs::path folder = testsupport::FreshFolder();
    const Animation source = Bars();
    for (const char* word : {"gif", "webp"}) {
        imaging::MemoryWriter out;
        imaging::EncodeOptions lossless;
        // Both inputs come from the same source; lossless lets the WebP one carry its exact pixels
        // into the conversion.
        lossless.lossless = true;
        ASSERT_TRUE(static_cast<bool>(
            imaging::EncodeFrames(source, imaging::FindOutputFormat(word)->type, lossless, out)));
        std::FILE* file = std::fopen((folder / (std::string("bars.") + word)).c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(out.Bytes().data(), 1, out.Size(), file);
        // Closed before the conversion opens the file by name, since buffered bytes may not have
        // reached it until then.
        std::fclose(file);
    }
    imaging::Image mark;
    ASSERT_TRUE(mark.Allocate(5, 4, false));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            mark.SetPixel(x, y, {0, 250, 0});
    testsupport::WritePicture(mark, folder / "mark.png", imaging::ImageType::Png);

    ConvertParams params;
    // Half of 64 x 40 gives the 32 x 20 checked below.
    params.m_factor = 0.5;
    params.m_watermark = (folder / "mark.png").string();
    // With this off, m_watermark is the path of a picture and not text to draw.
    params.m_textWatermark = false;
    params.m_align = ALIGN_BOTTOM_RIGHT;
    params.m_encode.lossless = true;
    // GIF to WebP and WebP to GIF.
    for (const auto& [from, to] : {std::pair{"gif", "webp"}, std::pair{"webp", "gif"}}) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        params.m_format = imaging::FindOutputFormat(to);
        PreparedRun run;
        // Prepared anew for each direction, because m_format changes with it.
        ASSERT_TRUE(static_cast<bool>(PrepareRun(params, run)));
        const fs::path input = folder / (std::string("bars.") + from);
        const fs::path output = folder / (std::string("made.") + to);
        ASSERT_TRUE(static_cast<bool>(ConvertPicture(input.string(), output.string(), run)));
        Animation expected;
        // The same run on the same input, but with the frames taken before they are encoded.
        // Comparing with them leaves only the loss of the output format to be measured, not that
        // of the resize or the watermark.
        ASSERT_TRUE(static_cast<bool>(MakeAnimation(input.string(), run, expected)));
        const Animation made = Decode(output);
        // The loop below indexes six frames, so a wrong count has to end the test here.
        ASSERT_EQ(made.frames.size(), 6u);
        EXPECT_EQ(made.loopCount, 2u);
        EXPECT_EQ(made.width, 32u);
        EXPECT_EQ(made.height, 20u);
        for (size_t f = 0; f < 6; ++f) {
            EXPECT_EQ(made.frames[f].delayMs, source.frames[f].delayMs);
            // WebP lossless exactly; GIF through its one palette of the resized frames.
            const imaging::Image& frame = made.frames[f].image;
            // Wrapped in a string so that the characters are compared and not the pointers.
            if (std::string(to) == "webp")
                EXPECT_EQ(testsupport::MaxDifference(frame, expected.frames[f].image, false), 0);
            else
                EXPECT_LE(testsupport::MeanDifference(frame, expected.frames[f].image), 3.0);
            // A 5 x 4 mark flush in the bottom right corner of 32 x 20 covers x 27 to 31 and y 16
            // to 19, so (29, 17) lies inside it. The bounds are loose because a GIF palette may
            // shift the green a little.
            const Rgb green = frame.GetPixel(29, 17);  // the watermark in every frame
            EXPECT_TRUE(green.g > 230 && green.r < 25 && green.b < 25) << "frame " << f;
        }
    }
}

TEST(AnimationPipeline, AnimationsBecomeTheirFirstFrameElsewhereAndWhenAsked)
{
    const fs::path folder = testsupport::FreshFolder();
    imaging::MemoryWriter out;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeGifFrames(Bars(), {}, out)));
    std::FILE* file = std::fopen((folder / "bars.gif").c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(out.Bytes().data(), 1, out.Size(), file);
    std::fclose(file);
    const struct {
        const char* word;
        bool firstFrame;
        bool animated;
    } cases[] = {{"png", false, false}, {"jpg", false, false}, {"tif", false, false},
                 {"gif", true, false},  {"webp", true, false}, {"gif", false, true}};
    // Both gif cases write out.gif, the later over the earlier, so each result is read back within
    // its own pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.firstFrame ? " first frame" : ""));
        PreparedRun run;
        run.params.m_format = imaging::FindOutputFormat(c.word);
        run.params.m_firstFrame = c.firstFrame;
        // Asked of the run alone, before any file is read: the format and m_firstFrame settle the
        // answer.
        EXPECT_EQ(WritesAnimations(run), c.animated);
        const fs::path output = folder / (std::string("out.") + c.word);
        ASSERT_TRUE(static_cast<bool>(
            ConvertPicture((folder / "bars.gif").string(), output.string(), run)));
        const std::vector<uint8_t> bytes = testsupport::ReadBytes(output.string());
        imaging::AnimationInfo info;
        // The probe may refuse a format that holds no frames. That is accepted only where no
        // animation was expected; where the probe succeeds, the count must be exact.
        if (imaging::ProbeFrames(bytes.data(), bytes.size(), info)) {
            EXPECT_EQ(info.frames, c.animated ? 6u : 1u);
        } else {
            EXPECT_FALSE(c.animated);
        }
    }
}

TEST(AnimationPipeline, ASmartCropIsFoundOnTheFirstFrameForAll)
{
    // The detail on the right in the first frame, on the left in the second: both frames are
    // cut where the first frame's detail is.
    Animation source;
    source.width = 80;
    source.height = 40;
    for (int f = 0; f < 2; ++f) {
        imaging::AnimationFrame frame;
        frame.delayMs = 100;
        ASSERT_TRUE(frame.image.Allocate(80, 40, false));
        for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 80; ++x) {
                const bool detailed = f == 0 ? x >= 40 : x < 40;
                // 91 is a multiple of 7, so y drops out and the detail is vertical stripes: x = 40
                // gives 120, x = 41 gives 200, x = 42 gives 0. With the flat 128 that makes eight
                // greys, few enough for a GIF palette to hold exactly.
                const uint8_t v = detailed ? uint8_t((x * 37 + y * 91) % 7 * 40) : 128;
                frame.image.SetPixel(x, y, {v, v, v});
            }
        source.frames.push_back(std::move(frame));
    }
    const fs::path folder = testsupport::FreshFolder();
    imaging::MemoryWriter out;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeGifFrames(source, {}, out)));
    std::FILE* file = std::fopen((folder / "detail.gif").c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(out.Bytes().data(), 1, out.Size(), file);
    std::fclose(file);
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("gif");
    // Filling 40 x 40 from 80 x 40 needs no scaling, only a cut, so output pixels can be compared
    // with source pixels one for one.
    run.params.m_size.mode = SizeMode::Fill;
    run.params.m_size.boxWidth = 40;
    run.params.m_size.boxHeight = 40;
    run.params.m_size.crop = CropAnchor::Smart;
    ASSERT_TRUE(static_cast<bool>(
        ConvertPicture((folder / "detail.gif").string(), (folder / "made.gif").string(), run)));
    const Animation made = Decode(folder / "made.gif");
    ASSERT_EQ(made.frames.size(), 2u);
    EXPECT_EQ(made.width, 40u);
    // Where the first frame was cut (the window with the most detail, on the right)...
    const auto cutAt = [&](size_t f, uint32_t left) {
        for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 40; ++x)
                if (!(made.frames[f].image.GetPixel(x, y) ==
                      source.frames[f].image.GetPixel(x + left, y)))
                    return false;
        return true;
    };
    uint32_t left = 0;
    // Starts 0 to 40 are those whose window fits in 80 columns; the last covers 40 to 79.
    while (left <= 40 && !cutAt(0, left))
        ++left;
    EXPECT_GE(left, 30u);
    // ... is where the second was, though its detail is on the left.
    EXPECT_TRUE(cutAt(1, left));
}

TEST(AnimationPipeline, AWebpAnimationsProfileExifAndXmpGoWhereAPicturesWould)
{
    imaging::Image carrier;
    ASSERT_TRUE(static_cast<bool>(imaging::LoadFile(
        testsupport::DataPath("metadata/webp-meta.webp"), imaging::ImageType::None, {}, carrier)));
    // A reference into `carrier`, which has to outlive every comparison below.
    const imaging::Metadata& meta = carrier.Meta();
    // All three must be present, or the checks below would compare empty with empty.
    ASSERT_FALSE(meta.iccProfile.empty() || meta.exif.empty() || meta.xmp.empty());
    // Few colours, so that both GIFs keep them exactly.
    Animation source = Bars();
    for (imaging::AnimationFrame& frame : source.frames)
        for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (!(frame.image.GetPixel(x, y) == Rgb{255, 255, 255}))
                    frame.image.SetPixel(x, y, {uint8_t(x / 8 * 30), uint8_t(y / 10 * 60), 90});
    source.meta = meta;
    imaging::MemoryWriter out;
    imaging::EncodeOptions lossless;
    lossless.lossless = true;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeWebpFrames(source, lossless, out)));
    const fs::path folder = testsupport::FreshFolder();
    std::FILE* file = std::fopen((folder / "bars.webp").c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(out.Bytes().data(), 1, out.Size(), file);
    std::fclose(file);
    const std::string input = (folder / "bars.webp").string();

    // To WebP: all three kept, or the profile alone.
    for (const MetadataChoice choice : {MetadataChoice::KeepAll, MetadataChoice::RemoveAll}) {
        PreparedRun run;
        run.params.m_format = imaging::FindOutputFormat("webp");
        run.params.m_metadata = choice;
        const fs::path output = folder / "made.webp";
        ASSERT_TRUE(static_cast<bool>(ConvertPicture(input, output.string(), run)));
        const Animation made = Decode(output);
        ASSERT_EQ(made.frames.size(), 6u);
        // Checked for both choices: even RemoveAll keeps the profile here.
        EXPECT_EQ(made.meta.iccProfile, meta.iccProfile);
        // Comparing two truths tests both ways: gone under RemoveAll, still there under KeepAll.
        EXPECT_EQ(made.meta.xmp.empty(), choice == MetadataChoice::RemoveAll);
        EXPECT_EQ(made.meta.exif.empty(), choice == MetadataChoice::RemoveAll);
    }
    // To GIF, which holds no profile: every frame's colours turned as the first frame's are
    // when it is written alone.
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("gif");
    ASSERT_TRUE(static_cast<bool>(ConvertPicture(input, (folder / "made.gif").string(), run)));
    // Only this setting differs between the two GIFs, so any difference in their first frame comes
    // from the animation path.
    run.params.m_firstFrame = true;
    ASSERT_TRUE(static_cast<bool>(ConvertPicture(input, (folder / "first.gif").string(), run)));
    const Animation made = Decode(folder / "made.gif");
    imaging::Image first;
    ASSERT_TRUE(static_cast<bool>(
        imaging::LoadFile((folder / "first.gif").string(), imaging::ImageType::None, {}, first)));
    ASSERT_EQ(made.frames.size(), 6u);
    EXPECT_EQ(testsupport::MaxDifference(made.frames[0].image, first, false), 0);
    // The colours must also have changed from the source; otherwise the check above would pass
    // with neither GIF converted.
    EXPECT_GT(testsupport::MaxDifference(made.frames[0].image, source.frames[0].image, false), 0);
}
