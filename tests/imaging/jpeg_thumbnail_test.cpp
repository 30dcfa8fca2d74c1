// SPDX-License-Identifier: GPL-3.0-or-later
// A JPEG file's thumbnail picture from what the file holds: a progressive file's first scans
// give the pixels of the whole file's 1/8 decode, the camera's preview serves only when it is
// large enough and of the picture's shape, and damaged marker streams fail as the whole decode
// does.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_orientation.h"
#include "imaging/exif_preview.h"
#include "imaging/jpeg_scans.h"
#include "imaging/jpeg_thumbnail.h"
#include "imaging/thumbnail_picture.h"
#include "support/jpeg_bytes.h"
#include "support/jpeg_preview.h"
#include "support/natural_picture.h"
#include "support/test_data.h"

namespace {

using imaging::DecodeOptions;
using imaging::Image;
using imaging::JpegThumbnailSource;

// Sets the two minimum sides and leaves the other options at their defaults, so a test that needs
// another limit changes the returned copy, as the refusal test does with maxPixels.
DecodeOptions Box(uint32_t width, uint32_t height)
{
    DecodeOptions options;
    options.minWidth = width;
    options.minHeight = height;
    return options;
}

// Gives the reference result that the thumbnail decode is held against. The reader is made anew on
// each call, so one byte vector can be decoded repeatedly from its start.
imaging::Status DecodeWhole(const std::vector<uint8_t>& bytes, const DecodeOptions& opt, Image& out)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodeJpeg(in, opt, out);
}

// Callers that need to know where the pixels came from pass `source`; the others leave it null and
// look at the status and picture alone.
imaging::Status DecodeForThumbnail(const std::vector<uint8_t>& bytes, const DecodeOptions& opt,
                                   Image& out, JpegThumbnailSource* source = nullptr)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodeJpegThumbnail(in, opt, out, source);
}

// The sizes are compared first because the byte count comes from `a` alone: with unequal sizes
// memcmp could run past the end of `b`. Both pictures need the same pixel format for the row
// length to hold for both.
bool SamePixels(const Image& a, const Image& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Pixels(), b.Pixels(), a.RowBytes() * a.Height()) == 0;
}

std::vector<uint8_t>
Compress(const Image& picture, const std::function<void(jpeg_compress_struct&)>& setUp = nullptr,
         const std::function<void(jpeg_compress_struct&)>& afterStart = nullptr)
{
    return testsupport::CompressWithLibjpeg(picture, setUp, afterStart);
}

// ---------------------------------------------------------------------------------------------
// A progressive file's first scans

// The averages of each component sent apart with two low bits held back and refined one bit at
// a time, between bands of detail, one of them refined last.
const jpeg_scan_info kSeparateAverages[] = {
    {1, {0}, 0, 0, 0, 2},   {1, {1}, 0, 0, 0, 2},   {1, {2}, 0, 0, 0, 2},
    {1, {0}, 1, 9, 0, 0},   {1, {0}, 10, 63, 0, 1}, {3, {0, 1, 2}, 0, 0, 2, 1},
    {1, {1}, 1, 63, 0, 0},  {1, {2}, 1, 63, 0, 0},  {3, {0, 1, 2}, 0, 0, 1, 0},
    {1, {0}, 10, 63, 1, 0},
};
// The first five AC coefficients of the brightness left one bit short: the decoder smooths them.
const jpeg_scan_info kUnfinishedDetail[] = {
    {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 5, 0, 1},  {1, {0}, 6, 63, 0, 0},
    {1, {1}, 1, 63, 0, 0},      {1, {2}, 1, 63, 0, 0},
};

// One way of writing a progressive file, with the source the thumbnail decode should report for
// it. Tests that check the source themselves leave `expected` as {}.
struct Progression {
    const char* name;
    int lumaAcross, lumaDown;  // 2, 2 for 4:2:0
    bool grey;
    // Counted in rows of whole coding units, as libjpeg takes it; 0 writes no restart markers.
    unsigned restartRows;
    const jpeg_scan_info* script;  // null: libjpeg's own progression
    // The length of `script`; with a null script it is not read, and the tables give 0.
    int scans;
    JpegThumbnailSource expected;
};

// Works through the set-up callback, whose order matters. The colour space comes first because
// jpeg_set_colorspace resets the components' sampling factors, and because libjpeg's own
// progression is chosen from the colour space and number of components it finds.
std::vector<uint8_t> MakeProgressive(const Image& picture, const Progression& p)
{
    return Compress(picture, [&](jpeg_compress_struct& c) {
        if (p.grey)
            jpeg_set_colorspace(&c, JCS_GRAYSCALE);
        // Only the brightness is set: libjpeg leaves the colour components at 1 x 1, so the ratio
        // alone decides the layout. 2, 2 halves colour both ways, 2, 1 halves it across, and 1, 1
        // keeps it whole.
        c.comp_info[0].h_samp_factor = p.lumaAcross;
        c.comp_info[0].v_samp_factor = p.lumaDown;
        c.restart_in_rows = int(p.restartRows);
        if (p.script) {
            // libjpeg keeps this pointer and reads the script later, so the script must outlive
            // the compression; the two used here are constants of this file.
            c.scan_info = p.script;
            c.num_scans = p.scans;
        } else {
            jpeg_simple_progression(&c);  // with the averages in two steps
        }
    });
}

TEST(JpegThumbnail, FirstScansGiveThePixelsOfTheWholeReducedDecode)
{
    // Six of the seven cases expect fewer scans to be enough. The last never brings the first AC
    // coefficients to full precision, and there the whole file has to be decoded to get the same
    // pixels.
    const Progression cases[] = {
        {"4:2:0", 2, 2, false, 0, nullptr, 0, JpegThumbnailSource::FewerScans},
        {"4:4:4", 1, 1, false, 0, nullptr, 0, JpegThumbnailSource::FewerScans},
        {"4:2:2", 2, 1, false, 0, nullptr, 0, JpegThumbnailSource::FewerScans},
        {"grey", 1, 1, true, 0, nullptr, 0, JpegThumbnailSource::FewerScans},
        {"restart markers", 2, 2, false, 1, nullptr, 0, JpegThumbnailSource::FewerScans},
        {"averages apart and refined", 2, 2, false, 2, kSeparateAverages,
         int(std::size(kSeparateAverages)), JpegThumbnailSource::FewerScans},
        {"detail left unfinished", 1, 1, false, 0, kUnfinishedDetail,
         int(std::size(kUnfinishedDetail)), JpegThumbnailSource::WholeFile},
    };
    // Sides that are not whole blocks, so that the edge blocks count too.
    const Image picture = testsupport::NaturalPicture(821, 613);
    for (const Progression& p : cases) {
        SCOPED_TRACE(p.name);
        const std::vector<uint8_t> file = MakeProgressive(picture, p);
        // Both boxes are served by the 1/8 decode. The picture fitted into 100 x 80 is about 100 x
        // 75, and into 80 x 100 about 80 x 60, while 1/8 gives 103 x 77.
        for (const DecodeOptions& box : {Box(100, 80), Box(80, 100)}) {
            Image whole, quick;
            ASSERT_OK(DecodeWhole(file, box, whole));
            // 821 / 8 is 102.6, rounded up to 103. Asserting it keeps the case honest: at a larger
            // scale the detail scans would count, and the comparison would no longer be about
            // leaving them out.
            ASSERT_EQ(whole.Width(), 103u);  // 1/8
            JpegThumbnailSource source{};
            ASSERT_OK(DecodeForThumbnail(file, box, quick, &source));
            EXPECT_EQ(source, p.expected);
            EXPECT_TRUE(SamePixels(whole, quick));
            // The source size stays that of the full picture although the pixels are a reduced
            // decode.
            EXPECT_EQ(quick.SourceWidth(), 821u);
            EXPECT_EQ(quick.SourceHeight(), 613u);
        }
    }
}

TEST(JpegThumbnail, DecodesTheWholeFileWhenTheScaleNeedsItsDetail)
{
    // At 1/4 (and for a baseline file at all) every scan counts.
    const Image picture = testsupport::NaturalPicture(300, 240);
    // The expected source is left empty here, since the loop below asks for WholeFile from both
    // files.
    const std::vector<uint8_t> progressive =
        MakeProgressive(picture, {"4:2:0", 2, 2, false, 0, nullptr, 0, {}});
    const std::vector<uint8_t> baseline = Compress(picture);
    for (const auto* file : {&progressive, &baseline}) {
        Image whole, quick;
        // The picture fills a 60 x 48 box exactly at 1/5. A 1/8 decode would give 38 x 30, too
        // small, so 1/4 with 75 x 60 is the smallest that serves.
        ASSERT_OK(DecodeWhole(*file, Box(60, 48), whole));
        JpegThumbnailSource source{};
        ASSERT_OK(DecodeForThumbnail(*file, Box(60, 48), quick, &source));
        EXPECT_EQ(source, JpegThumbnailSource::WholeFile);
        EXPECT_TRUE(SamePixels(whole, quick));
    }
}

TEST(JpegScans, KeepsEverySegmentAndOnlyTheChosenScans)
{
    const Image picture = testsupport::NaturalPicture(64, 48);
    const std::vector<uint8_t> file =
        MakeProgressive(picture, {"4:2:0", 2, 2, false, 1, nullptr, 0, {}});
    imaging::JpegLayout layout;
    // The 100 is the most scans the walk accepts, far above the ten in this file; the last check
    // lowers it to 9 to see the walk give up.
    ASSERT_TRUE(imaging::WalkJpeg(file.data(), file.size(), 100, layout));
    // 0xc2 is the start-of-frame marker of a progressive Huffman-coded JPEG.
    EXPECT_EQ(layout.frameMarker, 0xc2);
    ASSERT_EQ(layout.scans.size(), 10u);  // libjpeg's progression of a colour picture
    // `eoi` is the offset of the end marker, which is two bytes long, so the file ends right
    // behind it.
    EXPECT_EQ(layout.eoi + 2, file.size());
    std::vector<bool> keep(layout.scans.size());
    // A progressive scan that starts at coefficient 0 carries averages only, as the format does
    // not let it mix them with detail. This test therefore picks out exactly the averages' scans.
    for (size_t i = 0; i < keep.size(); ++i)
        keep[i] = layout.scans[i].ss == 0;
    // `keep` has one flag for each scan in file order, and the layout must come from the same
    // bytes, since its offsets are used to cut them.
    const std::vector<uint8_t> kept = imaging::KeepScans(file.data(), layout, keep);
    imaging::JpegLayout keptLayout;
    ASSERT_TRUE(imaging::WalkJpeg(kept.data(), kept.size(), 100, keptLayout));
    ASSERT_EQ(keptLayout.scans.size(), 2u);  // the averages, then their last bit
    EXPECT_EQ(keptLayout.scans[0].components, 3);
    // The second scan refines from bit 1 down to bit 0, so its earlier bit position reads 1.
    EXPECT_EQ(keptLayout.scans[1].ah, 1);
    // Everything before the first scan is there as it was.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + long(layout.scans[0].end), kept.begin()));
    // A walk meeting more scans than allowed gives up.
    EXPECT_FALSE(imaging::WalkJpeg(file.data(), file.size(), 9, layout));
}

// ---------------------------------------------------------------------------------------------
// The camera's preview

using testsupport::ExifWithPreview;
using testsupport::kPreviewCorner;
using testsupport::kPreviewRest;
using testsupport::PreviewJpeg;

// Orientation and preview travel together in the EXIF segment, while the colour profile belongs to
// the photograph itself. An empty profile is the default for tests that do not look at colour.
std::vector<uint8_t> PhotoWithPreview(uint32_t width, uint32_t height, int orientation,
                                      const std::vector<uint8_t>& preview,
                                      const std::vector<uint8_t>& profile = {})
{
    return testsupport::PhotoWithExif(width, height, ExifWithPreview(orientation, preview),
                                      profile);
}

// Each channel may differ by up to 11 levels, because the colours have been through lossy JPEG
// compression.
bool Near(imaging::Rgb a, imaging::Rgb b)
{
    return std::abs(a.r - b.r) < 12 && std::abs(a.g - b.g) < 12 && std::abs(a.b - b.b) < 12;
}

TEST(JpegThumbnail, TakesTheCameraPreviewOnlyWhenItServesTheBox)
{
    // A 960 x 720 picture shown in the 100 x 80 box is 100 x 75, so a preview of 100 x 75 is just
    // enough and one 99 wide is not. For the 3:2 picture a preview 160 wide should be 106.7 high:
    // 107 is that rounded, while 120 means bars were added.
    const struct {
        const char* name;
        uint32_t width, height, previewWidth, previewHeight;
        int orientation;
        bool taken;
    } cases[] = {
        {"4:3 preview of a 4:3 picture", 960, 720, 160, 120, 1, true},
        {"just the pixels the box shows", 960, 720, 100, 75, 1, true},
        {"a pixel narrower than the box shows", 960, 720, 99, 75, 1, false},
        {"too small", 960, 720, 64, 48, 1, false},
        {"barred: 4:3 preview of a 3:2 picture", 960, 640, 160, 120, 1, false},
        {"3:2 preview rounded to a pixel", 960, 640, 160, 107, 1, true},
        {"turned a quarter", 960, 720, 160, 120, 6, true},
        {"turned half way", 960, 720, 160, 120, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = PhotoWithPreview(
            c.width, c.height, c.orientation, PreviewJpeg(c.previewWidth, c.previewHeight));
        Image whole, quick;
        ASSERT_OK(DecodeWhole(file, Box(100, 80), whole));
        JpegThumbnailSource source{};
        ASSERT_OK(DecodeForThumbnail(file, Box(100, 80), quick, &source));
        // Laid out as the picture either way: upright, at the picture's size.
        EXPECT_EQ(quick.SourceWidth(), whole.SourceWidth());
        EXPECT_EQ(quick.SourceHeight(), whole.SourceHeight());
        // A preview that does not serve must leave no trace: the result is the picture's own
        // decode, pixel for pixel.
        if (!c.taken) {
            EXPECT_EQ(source, JpegThumbnailSource::WholeFile);
            EXPECT_TRUE(SamePixels(whole, quick));
            continue;
        }
        EXPECT_EQ(source, JpegThumbnailSource::Preview);
        // Quarter turns exchange the sides. With orientation 6 the stored 160 x 120 preview comes
        // back as 120 x 160.
        const bool swapped = imaging::OrientationSwapsSides(c.orientation);
        ASSERT_EQ(quick.Width(), swapped ? c.previewHeight : c.previewWidth);
        ASSERT_EQ(quick.Height(), swapped ? c.previewWidth : c.previewHeight);
        // The red quarter where the picture's orientation puts the preview's top left.
        const int64_t right = quick.Width() - 2, bottom = quick.Height() - 2;
        // The order is top left, top right, bottom left, bottom right, and `red` below is an index
        // into it. Samples are taken one pixel in from the edges.
        const imaging::Rgb corners[] = {quick.GetPixel(1, 1), quick.GetPixel(right, 1),
                                        quick.GetPixel(1, bottom), quick.GetPixel(right, bottom)};
        // Orientation 1 leaves the red quarter at top left (0), 6 turns it clockwise to top right
        // (1), and 3 turns it half way to bottom right (3). These are the three orientations in
        // the table; a new one needs its own index here.
        const int red = c.orientation == 1 ? 0 : c.orientation == 6 ? 1 : 3;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(corners[i], i == red ? kPreviewCorner : kPreviewRest)) << i;
    }
}

TEST(JpegThumbnail, APreviewCarriesThePicturesColourProfile)
{
    const std::vector<uint8_t> profile = imaging::MakeRgbProfile(
        {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, 1 / 2.2);
    const std::vector<uint8_t> file = PhotoWithPreview(960, 720, 1, PreviewJpeg(160, 120), profile);
    Image quick;
    // This goes through the loading function rather than the decoder, so the profile is checked on
    // the picture a caller receives.
    ASSERT_OK(imaging::LoadThumbnailMemory(file.data(), file.size(), imaging::ImageType::Jpeg, 100,
                                           80, nullptr, quick));
    // A width of 160 shows that the preview was used, as the photograph's own 1/8 decode would be
    // 120 wide.
    EXPECT_EQ(quick.Width(), 160u);
    EXPECT_EQ(quick.SourceWidth(), 960u);
    EXPECT_EQ(quick.Meta().iccProfile, profile);
}

TEST(JpegThumbnail, APictureTheDecoderRefusesGetsNoThumbnailFromItsPreview)
{
    const std::vector<uint8_t> file = PhotoWithPreview(960, 720, 1, PreviewJpeg(160, 120));
    DecodeOptions box = Box(100, 80);
    // One pixel fewer than the photograph's 691200. The preview has just 19200, so the refusal can
    // come only from the size of the photograph: its limit must hold even when its own pixels
    // would not be decoded.
    box.maxPixels = 960 * 720 - 1;
    Image quick;
    const imaging::Status s = DecodeForThumbnail(file, box, quick);
    EXPECT_EQ(s.Code(), imaging::ErrorCode::TooLarge) << s.Message();
    EXPECT_FALSE(quick.IsValid());
}

TEST(JpegThumbnail, CameraFilesGetTheThumbnailTheirWholeDecodeAllows)
{
    // Real files, several with a preview, some damaged: each fails as its whole decode does,
    // or gives its pixels, or a preview laid out as the picture.
    int previews = 0;
    for (const std::string name :
         {"pillow/jpeg/pil_sample_rgb.jpg", "pillow/jpeg/rgb.jpg", "pillow/jpeg/flower.jpg",
          "pillow/jpeg/flower2.jpg", "pillow/jpeg/jpeg_ff00_header.jpg",
          "pillow/jpeg/truncated_app14.jpg", "pillow/jpeg/photoshop-200dpi-broken.jpg",
          "pillow/jpeg/pil_sample_cmyk.jpg", "pillow/jpeg/hopper_orientation_6.jpg",
          "pillow/jpeg/truncated_jpeg.jpg", "pillow/jpeg/junk_jpeg_header.jpg",
          "pillow/jpeg/icc-after-SOF.jpg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file =
            testsupport::ReadBytes(testsupport::DataPath("conformance/" + name));
        Image whole, quick;
        const imaging::Status wholeStatus = DecodeWhole(file, Box(100, 80), whole);
        JpegThumbnailSource source{};
        const imaging::Status quickStatus = DecodeForThumbnail(file, Box(100, 80), quick, &source);
        // Success or failure must agree before anything else is compared. The source and pixels
        // are looked at only when both decodes succeeded.
        ASSERT_EQ(bool(quickStatus), bool(wholeStatus)) << quickStatus.Message();
        if (!wholeStatus) {
            EXPECT_EQ(quickStatus.Code(), wholeStatus.Code());
            continue;
        }
        EXPECT_EQ(quick.SourceWidth(), whole.SourceWidth());
        EXPECT_EQ(quick.SourceHeight(), whole.SourceHeight());
        // A preview is a different compression of the scene, so its pixels cannot be held against
        // the whole decode; just its source size is checked.
        if (source == JpegThumbnailSource::Preview)
            ++previews;
        else
            EXPECT_TRUE(SamePixels(whole, quick));
    }
    // Without this the test could pass with no file taking the preview branch at all.
    EXPECT_GT(previews, 0);
}

TEST(ExifPreview, RefusesDirectoriesAndOffsetsOutsideTheBlock)
{
    const std::vector<uint8_t> preview = PreviewJpeg(16, 16);
    const std::vector<uint8_t> good = ExifWithPreview(1, preview);
    // The six bytes stepped over are the "Exif" name and its two zeros. Offsets inside the block
    // count from the TIFF header behind them. The subtraction needs a segment of at least six
    // bytes, and the shortest one used here has 60.
    const auto find = [](std::vector<uint8_t> segment) {
        size_t offset = 0, length = 0;
        return imaging::FindExifPreview(segment.data() + 6, segment.size() - 6, offset, length);
    };
    // The undamaged block has to be found first, or the refusals below would prove nothing.
    ASSERT_TRUE(find(good));
    // Overwrites bytes in a copy of the good segment. `at` counts from the TIFF header, as the
    // offsets in the block do, hence the 6 added. The bytes must fit inside the block, as they
    // replace and do not insert.
    const auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> forged = good;
        std::copy(bytes.begin(), bytes.end(), forged.begin() + 6 + long(at));
        return forged;
    };
    // The offsets follow the block's layout. The header holds the first directory's offset at 4;
    // that directory is at 8 with one 12-byte entry, so its link is at 8 + 2 + 12 = 22. The second
    // directory is at 26 with three entries, whose values lie 8 bytes into each: compression at
    // 36, preview offset at 48, length at 60. Its own link is at 64 and the preview starts at 68.
    const struct {
        const char* name;
        std::vector<uint8_t> segment;
    } forged[] = {
        {"first directory past the end", with(4, {0xf0, 0xff, 0, 0})},
        {"entries past the end", with(8, {0xff, 0xff})},
        {"second directory past the end", with(22, {0xff, 0xff, 0xff, 0x7f})},
        {"no second directory", with(22, {0, 0, 0, 0})},
        {"preview past the end", with(26 + 2 + 12 + 8, {0xff, 0xff, 0xff, 0xff})},
        {"length past the end", with(26 + 2 + 24 + 8, {0xff, 0xff, 0xff, 0xff})},
        {"preview pointing into the directories", with(26 + 2 + 12 + 8, {0x40, 0, 0, 0})},
        {"not JPEG compressed", with(26 + 2 + 8, {1, 0})},
        {"no start of image", with(68, {0, 0})},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
    };
    for (const auto& f : forged) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(find(f.segment));
        // The photograph with it still gets its thumbnail, from the picture.
        const std::vector<uint8_t> photo = testsupport::PhotoWithExif(960, 720, f.segment);
        Image quick;
        JpegThumbnailSource source{};
        ASSERT_OK(DecodeForThumbnail(photo, Box(100, 80), quick, &source));
        EXPECT_EQ(source, JpegThumbnailSource::WholeFile);
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged marker streams

// The thumbnail decode of `file` fails exactly when the whole file's does, with the same kind
// of failure, and otherwise gives the same picture (no preview in these files).
void ExpectSameOutcome(const std::vector<uint8_t>& file, const DecodeOptions& box)
{
    Image whole, quick;
    const imaging::Status wholeStatus = DecodeWhole(file, box, whole);
    const imaging::Status quickStatus = DecodeForThumbnail(file, box, quick);
    // An ASSERT here leaves this helper, not the test that called it, so a caller's loop goes on
    // to its next file.
    ASSERT_EQ(bool(quickStatus), bool(wholeStatus))
        << "whole: " << wholeStatus.Message() << ", thumbnail: " << quickStatus.Message();
    if (!wholeStatus) {
        EXPECT_EQ(quickStatus.Code(), wholeStatus.Code()) << quickStatus.Message();
        // A failed decode must hand back no picture, not even the part decoded so far.
        EXPECT_FALSE(quick.IsValid());
    } else {
        EXPECT_TRUE(SamePixels(whole, quick));
    }
}

TEST(JpegThumbnail, ATruncatedFileFailsAsTheWholeDecodeDoes)
{
    const Image picture = testsupport::NaturalPicture(176, 136);
    const std::vector<uint8_t> file =
        MakeProgressive(picture, {"4:2:0", 2, 2, false, 1, nullptr, 0, {}});
    // Each length below 700 is tried, then every thirteenth, which keeps the number of decodes
    // down. A length of 0, the empty file, is included.
    for (size_t size = 0; size <= file.size(); size += (size < 700 ? 1 : 13)) {
        SCOPED_TRACE(size);
        ExpectSameOutcome(std::vector<uint8_t>(file.begin(), file.begin() + long(size)),
                          Box(20, 16));
        imaging::JpegLayout layout;
        // The walk gets the full buffer with the shortened size, so it has to keep to the size it
        // is told. It succeeds only when the end marker is inside.
        EXPECT_EQ(imaging::WalkJpeg(file.data(), size, 100, layout), size == file.size());
    }
}

TEST(JpegThumbnail, ADamagedMarkerSegmentFailsAsTheWholeDecodeDoes)
{
    // Every byte outside the scans' coded data, each made 0, 0xff and one more.
    const Image picture = testsupport::NaturalPicture(176, 136);
    const std::vector<uint8_t> file =
        MakeProgressive(picture, {"4:2:0", 2, 2, false, 1, nullptr, 0, {}});
    imaging::JpegLayout layout;
    ASSERT_TRUE(imaging::WalkJpeg(file.data(), file.size(), 100, layout));
    // Starts with every byte marked and then clears the coded data, so that headers, tables
    // between scans and the end marker all stay in the test.
    std::vector<bool> inMarkers(file.size(), true);
    for (const imaging::JpegScan& scan : layout.scans) {
        // The scan begins at its two-byte marker, followed by a big-endian length that counts
        // itself but not the marker. A scan of three components has length 12, so its coded data
        // starts 14 bytes in.
        const size_t header = 2 + (size_t(file[scan.begin + 2]) << 8 | file[scan.begin + 3]);
        for (size_t i = scan.begin + header; i < scan.end; ++i)
            inMarkers[i] = false;
    }
    for (size_t at = 0; at < file.size(); ++at) {
        if (!inMarkers[at])
            continue;
        // The third value wraps, so a byte of 0xff becomes 0. A byte that already is 0 or 0xff
        // leaves one of the three files undamaged, which the comparison handles as well.
        for (uint8_t value : {uint8_t(0), uint8_t(0xff), uint8_t(file[at] + 1)}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " made " << int(value));
            std::vector<uint8_t> damaged = file;
            damaged[at] = value;
            ExpectSameOutcome(damaged, Box(20, 16));
        }
    }
}

TEST(JpegThumbnail, AnUnusableTableOfLeftOutDetailFailsAsTheWholeDecodeDoes)
{
    // Each AC table in turn given two more one-bit codes than there is room for (and two fewer
    // of its longest), its symbols as they were.
    const Image picture = testsupport::NaturalPicture(176, 136);
    const std::vector<uint8_t> file =
        MakeProgressive(picture, {"4:4:4", 1, 1, false, 0, nullptr, 0, {}});
    int tables = 0;
    // Looks for the marker of Huffman tables, 0xff 0xc4. Coded data cannot imitate it, as a 0xff
    // there is followed by a zero or a restart marker. The bound keeps the two length bytes
    // readable.
    for (size_t at = 0; at + 4 < file.size(); ++at) {
        if (file[at] != 0xff || file[at + 1] != 0xc4)
            continue;
        const size_t end = at + 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
        // One segment may hold several tables, each a byte of class and number, 16 counts and then
        // the symbols. The 17 asks for room for everything before the symbols.
        for (size_t table = at + 4; table + 17 <= end;) {
            const size_t counts = table + 1;
            size_t symbols = 0;
            int longest = 0;
            // Entry i counts the codes of i + 1 bits. The sum gives the number of symbols, and
            // `longest` ends as the last entry with two codes to give away.
            for (int i = 0; i < 16; ++i) {
                symbols += file[counts + i];
                if (file[counts + i] >= 2)
                    longest = i;
            }
            // The upper half of the byte is 1 for an AC table. With `longest` at 0 the addition
            // and subtraction below would cancel each other.
            if ((file[table] >> 4) == 1 && longest > 0) {
                std::vector<uint8_t> damaged = file;
                // Two codes are added here and two removed below, so the symbol count and segment
                // length still agree. Only the set of codes becomes impossible: two one-bit codes
                // already use up all the code space.
                damaged[counts] = uint8_t(damaged[counts] + 2);
                damaged[counts + longest] = uint8_t(damaged[counts + longest] - 2);
                SCOPED_TRACE(testing::Message() << "table at " << table);
                ExpectSameOutcome(damaged, Box(20, 16));
                ++tables;
            }
            // Steps by the counts of the undamaged file, as the damage was made in a copy.
            table = counts + 16 + symbols;
        }
    }
    EXPECT_GT(tables, 0);
}

}  // namespace
