// SPDX-License-Identifier: GPL-3.0-or-later
// The watermark's opacity, size relative to the picture, nine places and margins, fields in
// its text, outline and shadow, tiling; and the old watermark unchanged by all of them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <thread>
#include <vector>

#include "core/convert/convert_params.h"
#include "core/convert/mark_cache.h"
#include "core/convert/name_template.h"
#include "core/convert/picture_pipeline.h"
#include "core/convert/text_render.h"
#include "core/convert/watermark.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"

using imaging::Image;
using imaging::Rgb;
using testsupport::SolidImage;

namespace {

// Checks how a watermark is blended, placed, sized and repeated, from single drawing calls up to
// whole converted files. Some tests hand a solid mask or overlay straight to AddTextWatermark,
// AddImageWatermark or ForEachMarkPlace, so that the expected values can be worked out by hand.
// Others go through PrepareRun, which builds what the pictures of a run share, and then
// PreparePicture or ConvertPicture for one picture. Marks whose size depends on the picture come
// from a MarkCache, which several workers may use at once. The last test compares whole files with
// stored ones.
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kGrey{100, 100, 100};
const char* const kTestFont = "DejaVu Sans 20";

// Sets every pixel to 1, the value for text; AddMaskEdge uses 2 for the edge. A solid box has no
// letter shapes to allow for, so a test can name the exact pixel to look at.
TextMask FullMask(uint32_t width, uint32_t height)
{
    TextMask mask;
    mask.width = width;
    mask.height = height;
    // Widening one factor first does the product in size_t and not in 32 bits.
    mask.isText.assign(size_t{width} * height, 1);
    return mask;
}

// Sets only what a text mark needs; opacity, size, edge and tiling keep their defaults until a
// test changes them.
ConvertParams TextParams(const std::string& text)
{
    ConvertParams params;
    params.m_textWatermark = true;
    params.m_watermark = text;
    params.m_font = kTestFont;
    return params;
}

// Counts exact matches, adding each comparison as 0 or 1, so a pixel that is even slightly blended
// is left out. The tests that count a mark's own colour therefore set the opacity to 100.
size_t CountPixels(const Image& picture, Rgb colour)
{
    size_t count = 0;
    for (uint32_t y = 0; y < picture.Height(); ++y)
        for (uint32_t x = 0; x < picture.Width(); ++x)
            count += picture.GetPixel(x, y) == colour;
    return count;
}

// Makes the shared, read-only copy that a MarkCache takes as its overlay. A failing Clone fails
// the test but does not stop it, as a function that returns a value cannot use ASSERT.
std::shared_ptr<const Image> Shared(const Image& image)
{
    auto copy = std::make_shared<Image>();
    EXPECT_TRUE(static_cast<bool>(image.Clone(*copy)));
    return copy;
}

}  // namespace

// Both inputs are flat, so one pixel stands for the whole blend. Text is rounded down: red at half
// strength is (255 * 128 + 100 * 127) >> 8 = 177. The image values are rounded to nearest, so
// 177.5 becomes 178. A half-transparent overlay at 50 % multiplies the two factors to about 0.251,
// and 100 + 155 * 0.251 = 138.9 gives the same 139 as text at 25 %.
TEST(MarkOpacity, AFlatMarkOnAFlatPictureGivesTheExactBlend)
{
    const Rgb colour{255, 0, 200};
    const struct {
        const char* what;
        bool text;
        int alpha;  // the overlay's own alpha; -1: none
        // -1 leaves the strength to the kind of mark: half for text, full for an image.
        int opacity;
        Rgb expected;
    } cases[] = {
        // Half strength as the program always blended text: (c * 128 + old * 127) >> 8.
        {"text by default", true, -1, -1, {177, 49, 149}},
        {"text at 50 %", true, -1, 50, {177, 49, 149}},
        {"text at 0 %", true, -1, 0, kGrey},
        {"text at 25 %", true, -1, 25, {139, 75, 125}},
        {"text at 100 %", true, -1, 100, colour},
        {"opaque image by default", false, -1, -1, colour},
        {"opaque image at 50 %", false, -1, 50, {178, 50, 150}},
        {"opaque image at 0 %", false, -1, 0, kGrey},
        {"half-transparent image by default", false, 128, -1, {178, 50, 150}},
        {"half-transparent image at 50 %", false, 128, 50, {139, 75, 125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertParams params;
        params.m_colour = colour;
        params.m_mark.opacity = c.opacity;
        // The picture has an alpha of its own, 90, so that the last check can show that marking
        // changes the colours and leaves alpha alone.
        Image picture = SolidImage(6, 4, kGrey, 90);
        if (c.text)
            AddTextWatermark(picture, FullMask(6, 4), params);
        else
            AddImageWatermark(picture, SolidImage(6, 4, colour, c.alpha), params);
        EXPECT_EQ(picture.GetPixel(3, 2), c.expected);
        EXPECT_EQ(picture.AlphaRow(2)[3], 90);
    }
}

// A margin runs inwards from the edge that the place names: at the right 400 - 40 - 10 = 350, at
// the bottom 200 - 20 - 6 = 174. The centre has no edge, so there the margins shift the box right
// and down: (400 - 40) / 2 + 10 = 190 and (200 - 20) / 2 + 6 = 96.
TEST(MarkPlace, NinePlacesWithMarginsInPixelsOrPerCent)
{
    // A 40 x 20 box on a 400 x 200 picture; 10 and 6 pixels, or 5 % of the width and 10 % of
    // the height (20 and 20 pixels). The edges' centred axis takes no margin.
    const struct {
        WatermarkAlign align;
        int64_t pixelX, pixelY, percentX, percentY;
    } cases[] = {
        {ALIGN_TOP_LEFT, 10, 6, 20, 20},       {ALIGN_TOP_RIGHT, 350, 6, 340, 20},
        {ALIGN_BOTTOM_LEFT, 10, 174, 20, 160}, {ALIGN_BOTTOM_RIGHT, 350, 174, 340, 160},
        {ALIGN_CENTER, 190, 96, 200, 110},     {ALIGN_TOP, 180, 6, 180, 20},
        {ALIGN_BOTTOM, 180, 174, 180, 160},    {ALIGN_LEFT, 10, 90, 20, 90},
        {ALIGN_RIGHT, 350, 90, 340, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kPlaceWords[c.align]);
        WatermarkAlign read = ALIGN_TOP_LEFT;
        // The words are indexed by the enum's value, so reading each one back checks that their
        // order still agrees with WatermarkAlign.
        ASSERT_TRUE(ReadPlaceWord(kPlaceWords[c.align], read));
        EXPECT_EQ(read, c.align);
        ConvertParams params;
        params.m_align = c.align;
        params.m_offsetX = 10;
        params.m_offsetY = 6;
        std::vector<std::pair<int64_t, int64_t>> places;
        // Both calls below add to this one list, so the expected size of 2 stands for one place
        // per call when the mark is not tiled.
        const auto note = [&](int64_t x, int64_t y) { places.emplace_back(x, y); };
        ForEachMarkPlace(params, 40, 20, 400, 200, note);
        // The pixel offsets stay set, which shows that percentage margins replace them: at the
        // left 5 % of 400 gives 20, not 20 + 10.
        params.m_mark.marginPercent = true;
        params.m_mark.marginX = 5;
        params.m_mark.marginY = 10;
        ForEachMarkPlace(params, 40, 20, 400, 200, note);
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[0], std::make_pair(c.pixelX, c.pixelY));
        EXPECT_EQ(places[1], std::make_pair(c.percentX, c.percentY));
    }
    WatermarkAlign read = ALIGN_TOP_LEFT;
    EXPECT_TRUE(ReadPlaceWord("bottom", read));
    EXPECT_EQ(read, ALIGN_BOTTOM);
    EXPECT_FALSE(ReadPlaceWord("Middle", read));
    EXPECT_FALSE(ReadAlignWord("Top", read));  // the window's five words stay five
}

// At 25 % the mark has to be 200 pixels wide on the small picture and 1500 on the large one. The
// logo is 300 x 120, so the first case shrinks it and the second enlarges it, while height / width
// stays near 0.4.
TEST(MarkSize, ARelativeMarkCoversTheSameShareOfASmallAndALargePicture)
{
    const Image logo = testsupport::PatternImage(300, 120, true);
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "text" : "image");
        ConvertParams params = TextParams("(c) 2026 Ana Lima");
        params.m_textWatermark = text;
        params.m_mark.widthPercent = 25;
        // Text is rendered from the parameters and has no overlay image, so the cache gets null
        // for it.
        MarkCache marks(params, text ? nullptr : Shared(logo));
        double share[2] = {0, 0};
        double shape[2] = {0, 0};
        const uint32_t widths[2] = {800, 6000};
        for (int i = 0; i < 2; ++i) {
            // Text and Overlay take the width of the mark and not that of the picture, so
            // MarkWidth has to convert it first.
            const uint32_t width = marks.MarkWidth(widths[i]);
            EXPECT_EQ(width, widths[i] / 4);
            uint32_t w = 0, h = 0;
            if (text) {
                std::shared_ptr<const TextMask> mask;
                ASSERT_TRUE(static_cast<bool>(marks.Text(params.m_watermark, width, mask)));
                w = mask->width;
                h = mask->height;
            } else {
                std::shared_ptr<const Image> overlay;
                ASSERT_TRUE(static_cast<bool>(marks.Overlay(width, overlay)));
                w = overlay->Width();
                h = overlay->Height();
            }
            share[i] = double(w) / widths[i];
            shape[i] = double(h) / w;
        }
        // The width need not be met to the pixel: 0.01 allows 8 pixels on the small picture and 60
        // on the large one.
        EXPECT_NEAR(share[0], 0.25, 0.01);
        EXPECT_NEAR(share[1], 0.25, 0.01);
        // The font grows with the picture: the text keeps its shape, not just its width.
        EXPECT_NEAR(shape[0], shape[1], 0.1 * shape[1]);  // lines round to whole pixels
    }
}

// Eight workers make 30 requests each, 240 in all, for just three mark widths: 80, 120 and 600.
// Adding t to i starts the workers at different sizes, while several of them still want the same
// missing size at about the same time. The cache has to make each size once and share it.
TEST(MarkSize, EachSizeIsScaledOnceWhateverTheWorkers)
{
    const ConvertParams params = [] {
        ConvertParams p;
        p.m_textWatermark = false;
        p.m_mark.widthPercent = 10;
        return p;
    }();
    MarkCache marks(params, Shared(testsupport::PatternImage(2000, 1000, true)));
    std::vector<std::thread> workers;
    // The lambda copies t, because the loop goes on changing it while the threads run. The cache
    // is used by reference and outlives the threads, as they are joined before it goes out of
    // scope.
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                std::shared_ptr<const Image> overlay;
                const uint32_t picture = (i + t) % 3 == 0 ? 800 : (i + t) % 3 == 1 ? 1200 : 6000;
                EXPECT_TRUE(static_cast<bool>(marks.Overlay(marks.MarkWidth(picture), overlay)));
                EXPECT_EQ(overlay->Width(), picture / 10);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    // Read after the joins, when no worker can still be adding to the count.
    EXPECT_EQ(marks.Made(), 3u);
}

// A mark that is too big has to end in an error status. The image is refused even though it would
// be scaled to 20 % of the picture, and it leaves no overlay behind in the run.
TEST(MarkSize, AHugeMarkOrALongTextFailsOrFitsWithoutACrash)
{
    ConvertParams image;
    image.m_textWatermark = false;
    image.m_watermark = testsupport::DataPath("watermark/huge_mark.png");
    image.m_mark.widthPercent = 20;
    PreparedRun run;
    const imaging::Status huge = PrepareRun(image, run);
    EXPECT_EQ(huge.Code(), imaging::ErrorCode::TooLarge) << huge.Message();
    EXPECT_FALSE(run.overlay);

    // Ten thousand letters: beyond the caps at the font's size, fitted to a picture's width in
    // a font of a pixel or two.
    ConvertParams text = TextParams(std::string(10000, 'W'));
    // Without a relative size the text is measured at the font's own size, so the failure already
    // shows in PrepareRun and not at the first picture.
    EXPECT_EQ(PrepareRun(text, run).Code(), imaging::ErrorCode::TooLarge);
    // With a relative size the width is not known until there is a picture, so PrepareRun succeeds
    // and the text is fitted when marks->Text asks for it.
    text.m_mark.widthPercent = 50;
    ASSERT_TRUE(static_cast<bool>(PrepareRun(text, run)));
    std::shared_ptr<const TextMask> mask;
    ASSERT_TRUE(static_cast<bool>(run.marks->Text(text.m_watermark, 20000, mask)));
    // 20000 is the width of the mark itself, about 2 pixels for each of the 10000 letters. The
    // result may run over by a tenth.
    EXPECT_LE(mask->width, 20000u * 1.1);
    EXPECT_LE(mask->height, 8u);
}

// Mark text has no invalid input, unlike a file name template: ReadMarkText gives no status, and
// what is not a known field stays as typed, stray braces and slashes included. In {{name}} the
// inner field is filled and the outer braces stay, which gives {IMG_0042}. {n:3} pads 7 to 007,
// and %A has to work out the weekday from the date.
TEST(MarkText, FieldsFillThemselvesInAndAnythingElseIsKept)
{
    NameFields fields;
    fields.name = "IMG_0042";
    fields.number = 7;
    fields.width = 800;
    fields.height = 600;
    fields.date = "2026-05-17";
    fields.format = "jpg";
    const struct {
        const char* text;
        const char* made;
    } cases[] = {
        {"{name}", "IMG_0042"},           {"\xc2\xa9 {date:%Y} Ana", "\xc2\xa9 2026 Ana"},
        {"{date}", "2026-05-17"},         {"{date:%d.%m.%Y, %A}", "17.05.2026, Sunday"},
        {"#{n} #{n:3}", "#7 #007"},       {"{width}x{height} {format}", "800x600 jpg"},
        {"{nope} {name", "{nope} {name"}, {"}{}{", "}{}{"},
        {"(c) a/b", "(c) a/b"},           {"{{name}}", "{IMG_0042}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeMarkText(ReadMarkText(c.text), fields), c.made);
    }
    // With no date known the whole field gives nothing, so its %Y must not show up in the text.
    fields.date.clear();
    EXPECT_EQ(MakeMarkText(ReadMarkText("[{date:%Y}]"), fields), "[]");
}

// Each text with fields is compared with the same text typed out in full, so the test needs no
// stored picture and does not depend on how the font looks.
TEST(MarkText, APictureGetsItsOwnFieldsAsIfTyped)
{
    const auto folder = testsupport::FreshFolder();
    const std::string source = (folder / "harbour.png").string();
    testsupport::WritePicture(SolidImage(320, 90, kWhite), source, imaging::ImageType::Png);
    struct stat st {};
    // The expected year comes from the file and not from the clock, so it still agrees if the year
    // turns while the test runs. It is taken in local time, because UTC may already be in another
    // year.
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    tm local{};
    ASSERT_TRUE(::localtime_r(&st.st_mtime, &local));
    char year[8];
    std::strftime(year, sizeof year, "%Y", &local);

    const struct {
        const char* fields;
        std::string typed;
    } cases[] = {
        {"{name} #{n}", "harbour #4"},
        {"{width}x{height}", "320x90"},
        {"(c) {date:%Y}", std::string("(c) ") + year},  // no EXIF: the file's date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        PreparedRun withFields, typed;
        ASSERT_TRUE(static_cast<bool>(PrepareRun(TextParams(c.fields), withFields)));
        ASSERT_TRUE(static_cast<bool>(PrepareRun(TextParams(c.typed), typed)));
        Image filled, written;
        // The last argument is the picture's number, which becomes the 4 in "harbour #4". The
        // typed text has no fields and needs none.
        ASSERT_TRUE(static_cast<bool>(PreparePicture(source, withFields, filled, nullptr, 4)));
        ASSERT_TRUE(static_cast<bool>(PreparePicture(source, typed, written)));
        // Some pixels must have changed, since two pictures without any mark would be equal too.
        EXPECT_LT(CountPixels(filled, kWhite), 320u * 90u);
        EXPECT_EQ(testsupport::MaxDifference(filled, written, true), 0);
    }
}

// White text on a white picture cannot be seen, so any black has to come from the edge. Full
// opacity matters here: a half-strength edge would mix black with white, and the exact count would
// miss it. The case without an edge is the control and must give no black at all.
TEST(MarkEdge, AnOutlineOrShadowShowsTextOnAPictureOfItsOwnColour)
{
    const struct {
        const char* what;
        MarkEdge edge;
    } cases[] = {
        {"none", MarkEdge::None}, {"outline", MarkEdge::Outline}, {"shadow", MarkEdge::Shadow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertParams params = TextParams("Sky 2026");
        params.m_colour = kWhite;
        params.m_mark.opacity = 100;
        params.m_mark.edge = c.edge;
        params.m_mark.edgeColour = kBlack;
        PreparedRun run;
        ASSERT_TRUE(static_cast<bool>(PrepareRun(params, run)));
        const auto folder = testsupport::FreshFolder();
        const std::string source = (folder / "sky.png").string();
        testsupport::WritePicture(SolidImage(200, 60, kWhite), source, imaging::ImageType::Png);
        Image picture;
        ASSERT_TRUE(static_cast<bool>(PreparePicture(source, run, picture)));
        const size_t dark = CountPixels(picture, kBlack);
        if (c.edge == MarkEdge::None)
            EXPECT_EQ(dark, 0u);
        else
            EXPECT_GT(dark, 100u);
        // The text itself stays white where it is drawn: the edge is around it, not over it.
        EXPECT_GT(CountPixels(picture, kWhite), dark);
    }
    // One text pixel grows to 3 x 3, with the corners filled as well. The bytes run row by row;
    // the text keeps its 1 in the middle and the edge gets 2, so that the two can be told apart
    // when they are coloured.
    const TextMask dot = AddMaskEdge(FullMask(1, 1), MarkEdge::Outline);
    EXPECT_EQ(dot.width, 3u);
    EXPECT_EQ(dot.isText, (std::vector<uint8_t>{2, 2, 2, 2, 1, 2, 2, 2, 2}));
}

// The box is 12 x 6 and the gaps are half of that, so the grid repeats every 18 x 9 pixels with
// gaps of 6 and 3. A 24 x 12 cell is wider and higher than the gaps and has to meet a box, whether
// or not the rows are shifted.
TEST(MarkTile, StraightOrDiagonalTilesCoverThePicture)
{
    for (const MarkTile tile : {MarkTile::Straight, MarkTile::Diagonal}) {
        SCOPED_TRACE(tile == MarkTile::Straight ? "straight" : "diagonal");
        ConvertParams params;
        params.m_colour = kBlack;
        params.m_mark.opacity = 100;
        params.m_mark.tile = tile;
        params.m_align = ALIGN_BOTTOM_RIGHT;  // a tiled mark has no place of its own
        Image picture = SolidImage(301, 203, kWhite);
        AddTextWatermark(picture, FullMask(12, 6), params);
        // Every 24 x 12 cell (a step of the grid: the box and half of it between boxes) holds
        // some mark, the corners and edges included.
        for (uint32_t cy = 0; cy + 12 <= 203; cy += 12)
            for (uint32_t cx = 0; cx + 24 <= 301; cx += 24) {
                bool marked = false;
                // The flag also ends both loops at the first black pixel.
                for (uint32_t y = cy; y < cy + 12 && !marked; ++y)
                    for (uint32_t x = cx; x < cx + 24 && !marked; ++x)
                        marked = picture.GetPixel(x, y) == kBlack;
                EXPECT_TRUE(marked) << cx << "," << cy;
            }
        const size_t covered = CountPixels(picture, kBlack);
        // A box fills 72 of the 162 pixels in a step, about 44 %, so the count lies between a
        // fifth and three fifths. A single box or a solid fill would fall outside.
        EXPECT_GT(covered, 301u * 203u / 5);
        EXPECT_LT(covered, 301u * 203u * 3 / 5);
        // The box on the centre of the picture is one of the tiles.
        EXPECT_EQ(picture.GetPixel(150, 101), kBlack);
        // Diagonal: the row below the centre's is moved by half a step (18 / 2 pixels), which puts
        // a gap where the centre's column of boxes stands.
        const bool belowMoved = !(picture.GetPixel(150, (203 - 6) / 2 + 9) == kBlack);
        EXPECT_EQ(belowMoved, tile == MarkTile::Diagonal);
    }
}

// Each mark runs once with its opacity unset and once with it spelled out, 50 % for text and 100 %
// for an image. Both have to give the same stored file, which pins the defaults. As whole files
// are compared, a change in the PNG encoding fails this test just as a change in the drawing does.
TEST(MarkDefaults, TheOldWatermarkGivesTheSameFilesByte_for_byte)
{
    // Made by the program before opacity, relative sizes and the rest existed.
    const auto folder = testsupport::FreshFolder();
    const imaging::FormatRow* png = nullptr;
    ASSERT_TRUE(static_cast<bool>(ReadOutputFormat("png", png)));
    ConvertParams text = TextParams("Nadu 42");
    text.m_font = "DejaVu Sans Bold 14";
    text.m_colour = kWhite;
    text.m_align = ALIGN_BOTTOM_RIGHT;
    text.m_offsetX = 3;
    text.m_offsetY = 2;
    ConvertParams image;
    image.m_textWatermark = false;
    image.m_watermark = testsupport::DataPath("watermark/logo.png");
    image.m_align = ALIGN_CENTER;
    image.m_offsetX = 5;
    // Offsets are signed: a centred mark moves 5 pixels to the right and 4 up here.
    image.m_offsetY = -4;
    ConvertParams textAt50 = text;
    textAt50.m_mark.opacity = 50;
    ConvertParams imageAt100 = image;
    imageAt100.m_mark.opacity = 100;
    const struct {
        const char* what;
        ConvertParams params;
        const char* made;
    } cases[] = {{"text", text, "watermark/main_text.png"},
                 {"text at 50 %", textAt50, "watermark/main_text.png"},
                 {"image", image, "watermark/main_image.png"},
                 {"image at 100 %", imageAt100, "watermark/main_image.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertParams params = c.params;
        params.m_format = png;
        PreparedRun run;
        ASSERT_TRUE(static_cast<bool>(PrepareRun(params, run)));
        // The text has no fields and neither mark has a relative size, so one mark serves all
        // pictures and no cache is needed.
        EXPECT_FALSE(run.marks);  // nothing made per picture
        // The cases share this path, so each result is read back before the next case replaces it.
        const std::string output = (folder / "out.png").string();
        ASSERT_TRUE(static_cast<bool>(
            ConvertPicture(testsupport::DataPath("watermark/photo.png"), output, run)));
        EXPECT_EQ(testsupport::ReadBytes(output),
                  testsupport::ReadBytes(testsupport::DataPath(c.made)));
    }
}
