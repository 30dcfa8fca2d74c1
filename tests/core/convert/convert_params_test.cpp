// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the typed size, offset and watermark settings, and the confirmation summary.
#include <gtest/gtest.h>

#include "core/convert/convert_params.h"
#include "imaging/format_registry.h"

// Checks both ends of a typed setting: text goes through the setters and readers into
// ConvertParams or a plain value, and a filled ConvertParams goes through GetSizeSummary and
// GetConfirmSummary back into words. The number readers take the numeric start of a text and
// ignore what follows, so "2abc" is 2 and is then judged by its range. A refused size is still
// stored in the params, and the caller learns of the refusal from the returned Status. The tests
// share no state, and the parsing tables build a fresh ConvertParams for each case.
TEST(ConvertSettings, ReadFactorTextsAsStrtodInTheCLocale)
{
    const struct {
        const char* text;
        double factor;
        bool accepted;
    } cases[] = {
        {"0.1", 0.1, true},
        {"10", 10, true},
        {"1", 1, true},
        {"0.09", 0.09, false},
        {"10.5", 10.5, false},
        {"", 0, false},
        {"2abc", 2, true},
        {" 1.5", 1.5, true},
        {"\t+3", 3, true},
        {"0.0999995", 0.0999995, true},  // inside the 1e-6 slack
        {"10.0000005", 10.0000005, true},
        {"10.00001", 10.00001, false},
        {"0,5", 0, false},  // a comma is no decimal point in the C locale
        {"1e1", 10, true},
        {".5", 0.5, true},
        {"-1", -1, false},
        {"abc", 0, false},
        {"1e999", 0, false},  // overflow reads as no number
    };
    // The accepted range is 0.1 to 10 with 1e-6 of slack at each end: 10.0000005 is 5e-7 over and
    // passes, while 10.00001 is 1e-5 over and fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConvertParams params;
        const imaging::Status s = SetSizeFactor(params, c.text);
        EXPECT_EQ(static_cast<bool>(s), c.accepted);
        EXPECT_TRUE(params.m_useFactor);
        // The value is stored even when it is refused: "0.09" leaves 0.09 in m_factor, and a text
        // without a number leaves 0.
        EXPECT_DOUBLE_EQ(params.m_factor, c.factor);
        EXPECT_EQ(s.Message(), c.accepted ? "" : "Invalid Size factor!");
    }
}

TEST(ConvertSettings, NanAndInfinityAreNotFactors)
{
    // NaN compares false with every number, so a check that only asks "too small or too large?"
    // would let it through.
    for (const char* text : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(text);
        ConvertParams params;
        EXPECT_EQ(SetSizeFactor(params, text).Code(), imaging::ErrorCode::Invalid);
    }
}

TEST(ConvertSettings, ReadWidthAndHeightAsBaseTenWholeNumbers)
{
    const struct {
        const char* width;
        const char* height;
        long expectedWidth, expectedHeight;
        bool accepted;
    } cases[] = {
        {"640", "480", 640, 480, true},
        {"640px", "480", 640, 480, true},
        {" 12", "+7", 12, 7, true},
        {"0", "480", 0, 480, false},
        {"640", "", 640, 0, false},
        {"-5", "5", -5, 5, false},
        {"010", "0x20", 10, 0, false},  // base 10: no octal, and "0x20" stops at the x
        {"2147483647", "1", 2147483647, 1, true},
        {"2147483648", "1", 0, 1, false},  // beyond 32 bits: read as no number
        {"1.9", "2", 1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        ConvertParams params;
        const imaging::Status s = SetPixelSize(params, c.width, c.height, true);
        EXPECT_EQ(static_cast<bool>(s), c.accepted);
        EXPECT_FALSE(params.m_useFactor);
        EXPECT_TRUE(params.m_keepAspect);
        EXPECT_EQ(params.m_width, c.expectedWidth);
        // Both sides are stored even when one is refused: "0" by "480" fails, yet m_height is 480.
        EXPECT_EQ(params.m_height, c.expectedHeight);
        EXPECT_EQ(s.Message(), c.accepted ? "" : "Invalid Pixel width or height!");
    }
}

TEST(ConvertSettings, ReadOffsetsWithoutARangeCheck)
{
    // An offset may be negative, and 0 stands both for a typed zero and for a text without a
    // number, so a caller cannot tell the two apart.
    EXPECT_EQ(ReadWholeNumber("-5"), -5);
    EXPECT_EQ(ReadWholeNumber("abc"), 0);
    EXPECT_EQ(ReadWholeNumber(""), 0);
    EXPECT_EQ(ReadWholeNumber("  42 px"), 42);
    // Written as a subtraction because 2147483648 does not fit a 32-bit long, and the minus sign
    // would apply only after the literal was read.
    EXPECT_EQ(ReadWholeNumber("-2147483648"), -2147483647L - 1);
    // One below the 32-bit minimum gives 0; it is not clamped to the minimum.
    EXPECT_EQ(ReadWholeNumber("-2147483649"), 0);
}

TEST(ConvertSettings, TrimWatermarkTextsAtBothEnds)
{
    EXPECT_EQ(TrimWatermark("   \t "), "");
    EXPECT_EQ(TrimWatermark("  (c) Nadu 2026 \n"), "(c) Nadu 2026");
    // Blanks between words stay as typed; only the ends are cut.
    EXPECT_EQ(TrimWatermark("a  b"), "a  b");
}

TEST(ConvertSettings, SummarizeTheSizeAndFormatForConfirmation)
{
    ConvertParams factor;
    factor.m_format = imaging::FindOutputFormat("png");
    factor.m_useFactor = true;
    factor.m_factor = 0.5;
    EXPECT_EQ(GetSizeSummary(factor), "Size : 50.00% of orginal size");
    EXPECT_EQ(GetConfirmSummary(factor),
              "Start Convert With Parameters\n\nFormat : png\nSize : 50.00% of orginal size\n");
    // 0.123456 is 12.3456 percent, which two decimals round to 12.35.
    factor.m_factor = 0.123456;
    EXPECT_EQ(GetSizeSummary(factor), "Size : 12.35% of orginal size");

    ConvertParams box;
    box.m_format = imaging::FindOutputFormat("jpg");
    box.m_useFactor = false;
    box.m_width = 800;
    box.m_height = 600;
    box.m_keepAspect = true;
    EXPECT_EQ(GetSizeSummary(box), "Size :  800 x 600 (px),keep aspect ratio");
    box.m_keepAspect = false;
    EXPECT_EQ(GetConfirmSummary(box),
              "Start Convert With Parameters\n\nFormat : jpg\nSize :  800 x 600 (px)\n");
}

TEST(ConvertSettings, WordsAreLookedUpOnceWithOneMessage)
{
    const imaging::FormatRow* format = nullptr;
    EXPECT_TRUE(static_cast<bool>(ReadOutputFormat("webp", format)));
    EXPECT_EQ(format, imaging::FindOutputFormat("webp"));
    const struct {
        const char* word;
        const char* message;
    } refused[] = {
        {"heic", "unknown format 'heic' (it is read, not written); use one of bmp, "},
        {"heic", "unknown format 'heic' (it is read, not written); use one of "},
        {"PNG", "unknown format 'PNG'; use one of "},
        {"", "unknown format ''; use one of "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.word);
        const imaging::Status s = ReadOutputFormat(c.word, format);
        // On the first pass the pointer still holds the webp row, so this shows that a refusal
        // clears it.
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Invalid);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the rest of the word list open.
        EXPECT_EQ(s.Message().rfind(c.message, 0), 0u) << s.Message();
    }

    WatermarkAlign align = ALIGN_TOP_LEFT;
    EXPECT_TRUE(ReadAlignWord("bottomright", align));
    EXPECT_EQ(align, ALIGN_BOTTOM_RIGHT);
    EXPECT_TRUE(ReadAlignWord("Center", align));
    EXPECT_EQ(align, ALIGN_CENTER);
    EXPECT_FALSE(ReadAlignWord("Middle", align));
    // Unlike the format pointer, the alignment keeps its former value when the word is refused.
    EXPECT_EQ(align, ALIGN_CENTER);
}

TEST(ConvertSettings, SummarizeTheOtherSizesByTheirMode)
{
    ConvertParams params;
    params.m_size.mode = SizeMode::LongSide;
    params.m_size.side = 2048;
    EXPECT_EQ(GetSizeSummary(params), "Size : long side 2048 (px)");
    // The same params go on to the next mode with side still 2048, so the summary must follow the
    // mode and ignore fields left from another one.
    params.m_size.mode = SizeMode::Fill;
    params.m_size.boxWidth = 1080;
    params.m_size.boxHeight = 1080;
    params.m_size.crop = CropAnchor::Smart;
    EXPECT_EQ(GetSizeSummary(params), "Size : fill 1080 x 1080 (px), crop smart");
    params.m_size.mode = SizeMode::Megapixels;
    params.m_size.megapixels = 2.5;
    EXPECT_EQ(GetSizeSummary(params), "Size : 2.5 megapixels");
}
