// SPDX-License-Identifier: GPL-3.0-or-later
// Output names from templates: the fields, padding, what is refused, and the date they read.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/name_template.h"
#include "imaging/exif_date.h"

// Checks how template text becomes an output name, and where the date in it can come from.
// ReadNameTemplate parses and judges the text, and MakeName then fills the parsed template from
// the NameFields of one picture. Empty text counts as {name}, and text without a field is accepted
// although it names every picture alike. ExifDateTaken reads the date from a raw EXIF block, drops
// the time and puts dashes for the colons.
TEST(NameTemplate, MakesNamesFromItsFields)
{
    NameFields fields;
    fields.name = "photo.2";
    fields.number = 7;
    fields.width = 1024;
    fields.height = 768;
    fields.date = "2026-05-17";
    fields.format = "webp";
    const struct {
        const char* text;
        const char* made;
    } cases[] = {
        {"", "photo.2"},
        {"{name}", "photo.2"},
        {"{n}", "7"},
        {"{n:3}_{name}", "007_photo.2"},
        {"{name}-{width}x{height}", "photo.2-1024x768"},
        {"{date} {name} ({format})", "2026-05-17 photo.2 (webp)"},
        {"holiday", "holiday"},
        {"..{name}", "..photo.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NameTemplate names;
        ASSERT_TRUE(static_cast<bool>(ReadNameTemplate(c.text, names)));
        EXPECT_EQ(MakeName(names, fields), c.made);
    }
    NameTemplate sized;
    ASSERT_TRUE(static_cast<bool>(ReadNameTemplate("{n}-{height}", sized)));
    EXPECT_TRUE(sized.NeedsPicture());
    // Read into the same object, which has to forget the {height} of the template before it.
    ASSERT_TRUE(static_cast<bool>(ReadNameTemplate("{n}-{name}", sized)));
    EXPECT_FALSE(sized.NeedsPicture());
}

// {n:3} is a valid padding while 0 and 12 are refused. '..' is refused only as the whole name,
// since "..{name}" is accepted above.
TEST(NameTemplate, RefusesWhatCannotBeAFileNameWithTheReason)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{nope}", "unknown field {nope}; use {name}, {n}, {n:3}, {width}, {height}, {date}, "
                   "{format}"},
        {"{n:0}", "unknown field {n:0}"},
        {"{n:12}", "unknown field {n:12}"},
        {"../{name}", "'/' would put the file outside the output folder"},
        {"a/b", "'/' would put the file outside the output folder"},
        {"..", "'..' is no file name"},
        {".", "'.' is no file name"},
        {"{name", "'{' without its '}'"},
        {"name}", "'}' without its '{'"},
        {"tab\there", "a control character cannot be part of a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NameTemplate names;
        const imaging::Status s = ReadNameTemplate(c.text, names);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Invalid);
        // rfind from position 0 matches only at the start of the message, so a case may give just
        // the beginning of the reason.
        EXPECT_EQ(s.Message().rfind("name template '" + std::string(c.text) + "': " + c.reason, 0),
                  0u)
            << s.Message();
    }
}

// The offsets are plain numbers, so they must move along with any change to the block: the header
// ends at 8, IFD0 at 38, its 20-byte date at 58, the EXIF directory of 2 + 12 + 4 bytes at 76.
TEST(ExifDate, ReadsTheDateTakenOrTheFilesDateAndNothingOutsideTheBlock)
{
    // A little-endian block: IFD0 with DateTime and a pointer to an EXIF directory holding
    // DateTimeOriginal.
    auto block = [](bool withOriginal) {
        std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto u16 = [&](uint16_t v) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        };
        // IFD0 at 8: two entries, 2 + 24 + 4 bytes, values from 38.
        u16(2);
        // Tag, type, count and value. The 20 counts 19 characters and the closing zero, too long
        // for the entry itself, so the value is an offset.
        u16(0x0132), u16(2), u32(20), u32(38);  // DateTime
        u16(0x8769), u16(4), u32(1), u32(58);   // the EXIF directory
        u32(0);
        for (char c : std::string("2020:01:02 03:04:05"))
            b.push_back(uint8_t(c));
        b.push_back(0);
        // The EXIF directory at 58: one entry, value at 76.
        u16(withOriginal ? 1 : 0);
        if (withOriginal) {
            u16(0x9003), u16(2), u32(20), u32(76);
        }
        u32(0);
        for (char c : std::string("2026:05:17 14:03:22"))
            b.push_back(uint8_t(c));
        b.push_back(0);
        return b;
    };
    EXPECT_EQ(imaging::ExifDateTaken(block(true)), "2026-05-17");
    EXPECT_EQ(imaging::ExifDateTaken(block(false)), "2020-01-02");
    std::vector<uint8_t> cut = block(true);
    // The cut falls inside the EXIF directory's only entry, bytes 60 to 71. DateTime at 38 to 57
    // is still whole and is used instead.
    cut.resize(70);
    EXPECT_EQ(imaging::ExifDateTaken(cut), "2020-01-02");  // the taken date's text is cut off
    EXPECT_EQ(imaging::ExifDateTaken({}), "");
    // The directory offset points far beyond these 8 bytes, which has to give an empty date.
    EXPECT_EQ(imaging::ExifDateTaken({'M', 'M', 0, 42, 0xff, 0xff, 0xff, 0xff}), "");
}
