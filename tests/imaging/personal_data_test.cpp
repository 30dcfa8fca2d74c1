// SPDX-License-Identifier: GPL-3.0-or-later
// Removing personal data: a photograph's EXIF block and XMP packet lose position, serial
// numbers, names, maker note, comments and preview, and keep date, camera, exposure and
// copyright, as our own reader and exiftool see them; damaged blocks never keep a position.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/exif_block.h"
#include "imaging/image_io.h"
#include "imaging/personal_data.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The low `n` bytes of `v`, lowest first: Le(42, 2) is 2a 00. `n` may be at most 4, the size of
// `v`.
Bytes Le(uint32_t v, int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

// Takes the left side by value and returns a new array, so the builders below can chain parts
// without changing them. The operands belong to namespace std, so the operator is found because
// its callers are in this same unnamed namespace.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds no terminating zero. Zeros inside the string are kept, but a plain literal ends at its
// first one, so texts with zeros are passed as std::string with an explicit length.
Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// One entry of a directory of a little-endian EXIF block: a value, a link to another directory
// of the block (by its index) or the offset of data placed in the block (a preview).
struct Field {
    uint16_t tag;
    // The TIFF type code, of which these tests use 2 for text, 3 for 16-bit and 4 for 32-bit
    // numbers, 5 for fractions and 7 for undefined bytes.
    uint16_t type;
    // Counts values, not bytes: a latitude of three fractions has count 3 and takes 24 bytes.
    uint32_t count;
    Bytes value;
    // Index into the list given to ExifBlock, or -1 for none. When set, `value` is not written.
    int link = -1;
    // Makes ExifBlock put `value` outside the entry whatever its size, with its offset in the
    // entry.
    bool dataOffset = false;
};

// The count includes the terminating zero, as TIFF text requires: "N" has count 2.
Field Ascii(uint16_t tag, const std::string& s)
{
    return {tag, 2, uint32_t(s.size() + 1), Text(s) + Bytes{0}};
}
Field Short(uint16_t tag, uint16_t v)
{
    return {tag, 3, 1, Le(v, 2)};
}
Field Long(uint16_t tag, uint32_t v)
{
    return {tag, 4, 1, Le(v, 4)};
}
// A fraction is a numerator and a denominator of 4 bytes each, 8 in all, so such a value does not
// fit in its entry and ends up after the directories.
Field Rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values)
{
    Bytes b;
    for (auto [num, den] : values)
        b = b + Le(num, 4) + Le(den, 4);
    return {tag, 5, uint32_t(values.size()), b};
}
// The count is the number of bytes, and nothing is added to them.
Field Undefined(uint16_t tag, const Bytes& bytes)
{
    return {tag, 7, uint32_t(bytes.size()), bytes};
}
// The offset of a directory is not known here, so the index is kept and ExifBlock looks up the
// offset when it writes the entry.
Field Link(uint16_t tag, int directory)
{
    return {tag, 4, 1, Le(0, 4), directory};
}
// The count of 1 describes the offset, not the data. The length of the data therefore needs a
// field of its own, as tag 0x0202 gives for the preview.
Field DataAt(uint16_t tag, const Bytes& data)
{
    return {tag, 4, 1, data, -1, true};
}

struct Directory {
    std::vector<Field> fields;
    // Index of the directory that follows in the chain, or -1 to end it, which is written as
    // offset 0. It may point back, which is how the tests make loops.
    int next = -1;
};

// The block of `directories`, the first of them the first directory: the directories one after
// another from byte 8, then the values that do not fit in their entries.
Bytes ExifBlock(const std::vector<Directory>& directories)
{
    // A first pass works out where every directory starts, because links and `next` may lead
    // forwards as well as backwards.
    std::vector<uint32_t> at;
    uint32_t end = 8;
    for (const Directory& d : directories) {
        at.push_back(end);
        // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte offset of the next
        // one. With two entries that is 30 bytes, so a second directory would start at byte 38.
        end += 2 + 12 * uint32_t(d.fields.size()) + 4;
    }
    Bytes block = Text("II") + Le(42, 2) + Le(8, 4);
    Bytes values;
    // Stores a value that does not fit in its entry and returns its offset from the start of the
    // block. `end` has its final value by now, so the offset holds although the directories are
    // still being written.
    const auto place = [&](const Bytes& v) {
        const uint32_t offset = end + uint32_t(values.size());
        values = values + v;
        // Padding to an even length keeps the next value on an even offset, as TIFF asks. The
        // directories themselves have even sizes.
        if (values.size() % 2 != 0)
            values.push_back(0);
        return offset;
    };
    for (const Directory& d : directories) {
        block = block + Le(uint32_t(d.fields.size()), 2);
        for (const Field& f : d.fields) {
            block = block + Le(f.tag, 2) + Le(f.type, 2) + Le(f.count, 4);
            // Links are tested first: their value is four zero bytes and would otherwise be
            // written into the entry as it is. Values of up to 4 bytes go into the entry itself,
            // filled up with zeros, so a 16-bit 200 becomes c8 00 00 00.
            if (f.link >= 0)
                block = block + Le(at[size_t(f.link)], 4);
            else if (f.dataOffset || f.value.size() > 4)
                block = block + Le(place(f.value), 4);
            else
                block = block + f.value + Bytes(4 - f.value.size(), 0);
        }
        block = block + Le(d.next >= 0 ? at[size_t(d.next)] : 0, 4);
    }
    // The values must follow directly after the directories, since place() counted their offsets
    // from `end`.
    return block + values;
}

// What must go, as its bytes in the block.
const std::vector<std::pair<uint32_t, uint32_t>> kLatitude = {{47, 1}, {22, 1}, {5321, 100}};
// Degrees, minutes and seconds as fractions: 8 degrees, 32 minutes and 41.87 seconds, which is the
// 8,32.698E of the XMP packet below.
const std::vector<std::pair<uint32_t, uint32_t>> kLongitude = {{8, 1}, {32, 1}, {4187, 100}};
// These are searched for as raw bytes. Some are just the start or a part of the stored text, which
// is enough to show that a piece of it was left behind.
const char* const kSecrets[] = {"SN-4471-0099", "LENS-77123",      "Ada Owner",    "Ada Artist",
                                "0f1e2d3c4b5a", "MAKERSERIAL",     "Private note", "DNG-SERIAL-5",
                                "PREVIEWBYTES", "Ada Photographer"};

// Version, position, altitude, GPS time and date.
std::vector<Field> GpsFields()
{
    // Tag numbers have a meaning only within their directory: 0x0001 and 0x0002 are the latitude's
    // reference and value here, but other things in the interoperability directory.
    return {Undefined(0x0000, {2, 3, 0, 0}),
            Ascii(0x0001, "N"),
            Rationals(0x0002, kLatitude),
            Ascii(0x0003, "E"),
            Rationals(0x0004, kLongitude),
            Rationals(0x0006, {{40800, 100}}),
            Rationals(0x0007, {{7, 1}, {30, 1}, {0, 1}}),
            Ascii(0x001d, "2026:07:14")};
}

Bytes UnicodeText(const std::string& s)  // as XPAuthor holds it: UCS-2, little-endian
{
    Bytes b;
    // Each character becomes two bytes, 'A' being 41 00, so the plain text does not occur in the
    // block and has to be searched for in this form. The cast to uint8_t stops a negative char
    // from spreading into the high byte.
    for (char c : s)
        b = b + Le(uint8_t(c), 2);
    return b + Bytes{0, 0};
}

// A camera's block: the first directory (with the EXIF and GPS links and a preview directory
// after it), the EXIF directory with its interoperability one, the GPS directory.
Bytes PhotoExif()
{
    // The text sits between the start and end markers of a JPEG, so a search can find the
    // preview's bytes wherever they are.
    const Bytes preview = Bytes{0xff, 0xd8} + Text("PREVIEWBYTES") + Bytes{0xff, 0xd9};
    // Links go by position in this list: 0 is the first directory, 1 EXIF, 2 interoperability, 3
    // GPS and 4 the preview, which follows the first by `next`. Inserting or moving a directory
    // means changing those numbers. Tags rise within each directory, as TIFF requires.
    return ExifBlock({
        {{Ascii(0x010f, "Nadu Test Camera"), Ascii(0x0110, "Model Seven"), Short(0x0112, 1),
          Ascii(0x0132, "2026:07:14 09:31:00"), Ascii(0x013b, "Ada Artist"),
          Ascii(0x8298, "(c) The test suite"), Link(0x8769, 1), Link(0x8825, 3),
          Undefined(0x9c9d, UnicodeText("Ada XP")), Ascii(0xc62f, "DNG-SERIAL-5")},
         4},
        {{Rationals(0x829a, {{1, 250}}),
          Rationals(0x829d, {{28, 10}}),
          Short(0x8827, 200),
          Undefined(0x9000, Text("0232")),
          Ascii(0x9003, "2026:07:14 09:30:00"),
          Ascii(0x9004, "2026:07:14 09:30:00"),
          Ascii(0x9010, "+02:00"),
          Rationals(0x920a, {{50, 1}}),
          Undefined(0x927c, Text("MAKERSERIAL-42 and the maker's own data")),
          Undefined(0x9286, Text(std::string("ASCII\0\0\0", 8) + "Private note")),
          Long(0xa002, 64),
          Long(0xa003, 48),
          Link(0xa005, 2),
          Ascii(0xa420, "0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
          Ascii(0xa430, "Ada Owner"),
          Ascii(0xa431, "SN-4471-0099"),
          Ascii(0xa433, "Nadu Optics"),
          Ascii(0xa434, "Zoom 24-70"),
          Ascii(0xa435, "LENS-77123"),
          Ascii(0xa437, "Ada Photographer")}},
        {{Ascii(0x0001, "R98"), Undefined(0x0002, Text("0100"))}},
        {GpsFields()},
        {{Short(0x0103, 6), DataAt(0x0201, preview), Long(0x0202, uint32_t(preview.size()))}},
    });
}

// The tag does not matter, as just the encoded fractions are taken from the field.
Bytes RationalBytes(const std::vector<std::pair<uint32_t, uint32_t>>& values)
{
    return Rationals(0, values).value;
}

// Looks at the raw bytes and not at the structure, so it also finds a value that no entry refers
// to any longer.
bool Contains(const Bytes& bytes, const Bytes& part)
{
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

bool Contains(const Bytes& bytes, const std::string& text)
{
    return Contains(bytes, Text(text));
}

// Whether a reader of the little-endian block finds a GPS link in its first or EXIF directory.
bool LinksToGps(const Bytes& block)
{
    if (block.size() < 8)
        return false;
    // Both helpers put the lowest byte first, so they suit blocks that begin with "II", as those
    // of ExifBlock do.
    const auto u16 = [&](size_t at) { return uint32_t(block[at] | block[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Bytes 4 to 7 of the header hold the offset of the first directory. Directories still to be
    // looked at wait in this list.
    std::vector<uint32_t> todo = {u32(4)};
    // The limit on visits ends the search when directories lead to each other in a circle. A block
    // like PhotoExif() needs two.
    for (int visited = 0; !todo.empty() && visited < 8; ++visited) {
        const uint32_t at = todo.back();
        todo.pop_back();
        if (at + 2 > block.size() || at + 2 + 12 * u16(at) + 4 > block.size())
            continue;
        for (uint32_t e = 0; e < u16(at); ++e) {
            const size_t entry = at + 2 + 12 * e;
            // The link alone counts, wherever it leads, so one pointing at a wrong place is
            // reported as well.
            if (u16(entry) == 0x8825)
                return true;
            if (u16(entry) == 0x8769)
                todo.push_back(u32(entry + 8));
        }
    }
    return false;
}

// Every tag exiftool finds in `bytes` written to a file `name`, as JSON ("Group:Tag": value),
// with its warnings as tags of their own. A bare block (".exif") is checked as a structure too;
// a JPEG would fail those checks for lack of the tags on its compressed data, which our test
// block leaves out.
std::string ExiftoolTags(const std::string& name, const Bytes& bytes)
{
    const std::string path = testsupport::WriteTempFile(name, bytes);
    // Goes by the ending of the name, so the caller chooses the structure check by naming the file
    // ".exif".
    const bool bare = name.size() > 5 && name.substr(name.size() - 5) == ".exif";
    // With -n exiftool prints plain numbers, which is why the tests look for 0.004 and not 1/250.
    // -G1 gives the directory as the group, such as IFD0 or ExifIFD, and -a keeps tags that occur
    // twice. Error output is joined in, so a failing test prints it too.
    const std::string tags =
        testsupport::CommandOutput(std::string("exiftool -j -a -G1 -n -all:all ") +
                                   (bare ? "-validate " : "") + "-warning '" + path + "' 2>&1");
    // The file can go only after the command has run, because exiftool reads it from disk.
    std::remove(path.c_str());
    return tags;
}

bool HasExiftool()
{
    // The shell's `command -v` ends with status 0 when it finds the program, and its output is
    // thrown away.
    return std::system("command -v exiftool >/dev/null 2>&1") == 0;
}

TEST(PersonalData, AnExifBlockLosesWhatIdentifiesAndKeepsWhatDescribes)
{
    const Bytes original = PhotoExif();
    // Makes sure that what should vanish is there to begin with. Otherwise the checks after
    // removal could pass without anything having been removed.
    ASSERT_TRUE(Contains(original, RationalBytes(kLatitude)));
    for (const char* secret : kSecrets)
        ASSERT_TRUE(Contains(original, secret)) << secret;

    // RemovePersonalExif works on the block in place, so the original is kept for comparing sizes.
    Bytes block = original;
    ASSERT_TRUE(imaging::RemovePersonalExif(block));
    // A smaller block shows that data was taken out and not just overwritten with zeros.
    EXPECT_LT(block.size(), original.size());
    EXPECT_FALSE(LinksToGps(block));
    // The GPS date is searched for with its terminating zero. The dates that stay begin with the
    // same ten characters but go on with a space, so without the zero this check would find them.
    for (const Bytes& gone :
         {RationalBytes(kLatitude), RationalBytes(kLongitude), RationalBytes({{40800, 100}}),
          UnicodeText("Ada XP"), Text(std::string("2026:07:14\0", 11))})
        EXPECT_FALSE(Contains(block, gone));
    for (const char* secret : kSecrets)
        EXPECT_FALSE(Contains(block, secret)) << secret;
    for (const char* kept :
         {"Nadu Test Camera", "Model Seven", "2026:07:14 09:31:00", "2026:07:14 09:30:00", "+02:00",
          "(c) The test suite", "Nadu Optics", "Zoom 24-70", "R98"})
        EXPECT_TRUE(Contains(block, kept)) << kept;

    // Our own reader: the texts a TIFF file of ours would take, the directories it would lay out.
    imaging::TiffExif tiff;
    ASSERT_TRUE(imaging::LayOutExifForTiff(block, 8, tiff));
    // No GPS directory is laid out, while the EXIF directory still is.
    EXPECT_EQ(tiff.gpsIfd, 0u);
    EXPECT_NE(tiff.exifIfd, 0u);
    std::vector<uint16_t> texts;
    for (const auto& [tag, text] : tiff.texts)
        texts.push_back(tag);
    // The artist, tag 0x013b, was among the texts of the first directory and must be missing from
    // this list. The rest keep their order.
    EXPECT_EQ(texts, (std::vector<uint16_t>{0x010f, 0x0110, 0x0132, 0x8298}));
    // Laid out as cameras do, so that fitting it to a picture edits it in place.
    Bytes fitted = block;
    // The block already gives 64 x 48 as the picture's size, in tags 0xa002 and 0xa003, so fitting
    // it to that size has nothing to change.
    ASSERT_TRUE(imaging::FitExifToPicture(fitted, 64, 48));
    EXPECT_EQ(fitted, block);
    // Nothing more to take: a second pass gives the same bytes.
    Bytes again = block;
    ASSERT_TRUE(imaging::RemovePersonalExif(again));
    EXPECT_EQ(again, block);
}

TEST(PersonalData, ExiftoolReadsTheCleanedBlockWithoutWarnings)
{
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (!HasExiftool())
        GTEST_FAIL() << "exiftool (libimage-exiftool-perl) is needed";
    const Bytes original = PhotoExif();
    Bytes block = original;
    ASSERT_TRUE(imaging::RemovePersonalExif(block));
    const std::string before = ExiftoolTags("before.exif", original);
    const std::string after = ExiftoolTags("after.exif", block);
    // Entries that stay are given with their value, so a changed value fails as well. Entries that
    // go are given by name, so that any value left would be found.
    const struct {
        const char* tag;  // as exiftool names it, with its group
        bool kept;
    } cases[] = {
        {"\"IFD0:Make\": \"Nadu Test Camera\"", true},
        {"\"IFD0:Model\": \"Model Seven\"", true},
        {"\"IFD0:ModifyDate\": \"2026:07:14 09:31:00\"", true},
        {"\"IFD0:Copyright\": \"(c) The test suite\"", true},
        {"\"IFD0:Orientation\": 1", true},
        {"\"ExifIFD:DateTimeOriginal\": \"2026:07:14 09:30:00\"", true},
        {"\"ExifIFD:CreateDate\": \"2026:07:14 09:30:00\"", true},
        {"\"ExifIFD:OffsetTime\": \"+02:00\"", true},
        {"\"ExifIFD:ExposureTime\": 0.004", true},
        {"\"ExifIFD:FNumber\": 2.8", true},
        {"\"ExifIFD:ISO\": 200", true},
        {"\"ExifIFD:FocalLength\": 50", true},
        {"\"ExifIFD:LensMake\": \"Nadu Optics\"", true},
        {"\"ExifIFD:LensModel\": \"Zoom 24-70\"", true},
        {"\"ExifIFD:ExifImageWidth\": 64", true},
        {"\"InteropIFD:InteropIndex\": \"R98\"", true},
        {"\"IFD0:Artist\"", false},
        {"\"IFD0:XPAuthor\"", false},
        {"\"IFD0:CameraSerialNumber\"", false},
        {"\"ExifIFD:SerialNumber\"", false},
        {"\"ExifIFD:LensSerialNumber\"", false},
        {"\"ExifIFD:OwnerName\"", false},
        {"\"ExifIFD:ImageUniqueID\"", false},
        {"\"ExifIFD:MakerNote", false},
        {"\"ExifIFD:UserComment\"", false},
        {"\"GPS:GPSLatitude\"", false},
        {"\"GPS:GPSLongitude\"", false},
        {"\"GPS:GPSAltitude\"", false},
        {"\"GPS:GPSTimeStamp\"", false},
        {"\"GPS:GPSDateStamp\"", false},
        {"\"IFD1:ThumbnailLength\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Every tag must be in the original's output, also those that go. A misspelt name fails
        // here instead of passing as removed.
        EXPECT_NE(before.find(c.tag), std::string::npos) << before;
        EXPECT_EQ(after.find(c.tag) != std::string::npos, c.kept) << after;
    }
    // exiftool's checks of the structure: no errors, warnings or minor warnings.
    EXPECT_NE(after.find("\"ExifTool:Validate\": \"0 0 0\""), std::string::npos) << after;
    EXPECT_EQ(after.find("Warning"), std::string::npos) << after;
    // The GPS and preview directories have to be gone as a whole, not just the tags listed above.
    EXPECT_EQ(after.find("\"GPS:"), std::string::npos) << after;
    EXPECT_EQ(after.find("\"IFD1:"), std::string::npos) << after;
}

// Blocks no camera writes: cut, looping, leading to the GPS directory by other links. None
// may keep the position; what is left must be a block the editor takes as it is.
TEST(PersonalData, DamagedOrTangledExifBlocksNeverKeepThePosition)
{
    const Bytes photo = PhotoExif();
    const Field make = Ascii(0x010f, "Nadu Test Camera");
    // The first directory keeps the make and links to the first of 2000 directories. Each of those
    // holds a number and a GPS link back to the first directory, and leads on to the next.
    std::vector<Directory> chain = {{{make, Link(0x8769, 1)}}};
    // A directory of two entries takes 30 bytes, so the block comes to 8 + 2001 * 30 bytes and 18
    // for the make, 60056 in all. The last one ends the chain with -1.
    for (int i = 1; i <= 2000; ++i)
        chain.push_back({{Long(0x9000 + uint16_t(i % 16), uint32_t(i)), Link(0x8825, 0)},
                         i < 2000 ? i + 1 : -1});
    // `readable` and `make` are separate because a block with nothing but GPS data is read without
    // trouble and still has no make to keep.
    const struct {
        const char* what;
        Bytes block;
        bool readable;  // what RemovePersonalExif says
        bool make;      // whether the make is left
    } cases[] = {
        {"empty", {}, false, false},
        {"header only", Bytes(photo.begin(), photo.begin() + 8), false, false},
        {"cut in the first directory", Bytes(photo.begin(), photo.begin() + 40), false, false},
        {"cut in the values", Bytes(photo.begin(), photo.end() - 20), true, true},
        {"no TIFF header", Text("Exif\0\0") + photo, false, false},
        {"larger than a block may be", photo + Bytes(imaging::kMaxExifBytes, 0), false, false},
        {"nothing but GPS", ExifBlock({{{Link(0x8825, 1)}}, {GpsFields()}}), true, false},
        {"the GPS directory first", ExifBlock({{GpsFields()}}), true, false},
        {"GPS link back to the first directory", ExifBlock({{{make, Link(0x8825, 0)}}}), true,
         true},
        {"EXIF link to the GPS directory",
         ExifBlock({{{make, Link(0x8769, 1), Link(0x8825, 1)}}, {GpsFields()}}), true, true},
        {"interoperability link to the GPS directory",
         ExifBlock({{{make, Link(0x8769, 1)}}, {{Link(0xa005, 2)}}, {GpsFields()}}), true, true},
        {"GPS link in the EXIF directory, which leads to itself",
         ExifBlock(
             {{{make, Link(0x8769, 1)}}, {{Link(0x8769, 1), Link(0x8825, 2)}, 1}, {GpsFields()}}),
         true, true},
        {"first directory leading on to itself, with GPS",
         ExifBlock({{{make, Link(0x8825, 1)}, 0}, {GpsFields()}}), true, true},
        {"2000 directories chained after the EXIF one", ExifBlock(chain), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const and the function changes its argument, so it gets a copy.
        Bytes block = c.block;
        EXPECT_EQ(imaging::RemovePersonalExif(block), c.readable);
        // Checked whatever the function returned: a block it cannot read must not keep the
        // position either.
        EXPECT_FALSE(LinksToGps(block));
        EXPECT_FALSE(Contains(block, RationalBytes(kLatitude)));
        EXPECT_FALSE(Contains(block, RationalBytes(kLongitude)));
        EXPECT_EQ(Contains(block, "Nadu Test Camera"), c.make);
        EXPECT_LE(block.size(), imaging::kMaxExifBytes);
        // With nothing left there is no block to fit to a picture.
        if (block.empty())
            continue;
        Bytes fitted = block;
        // The size is the one PhotoExif() gives. Blocks without size tags must come through
        // unchanged too.
        EXPECT_TRUE(imaging::FitExifToPicture(fitted, 64, 48));
        EXPECT_EQ(fitted, block);
    }
}

// These declarations begin with a space so that they can be put straight after an element's name,
// as in "<d" + kExifNs.
const std::string kExifNs = " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"";
const std::string kDcNs = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const std::string kRdfNs = " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"";

// Each way a packet may write a property, and packets we cannot follow, which go whole.
TEST(PersonalData, AnXmpPacketLosesPersonalPropertiesInEveryForm)
{
    std::string deep, crowded = "<a";
    // Wraps the text 101 times. The result is well formed, so its depth is the one reason to drop
    // it.
    for (int i = 0; i < 101; ++i)
        deep = "<a>" + deep + "</a>";
    // 65 declarations with different prefixes on one element, again well formed apart from being
    // so many.
    for (int i = 0; i < 65; ++i)
        crowded += " xmlns:n" + std::to_string(i) + "=\"u\"";
    crowded += "/>";
    const struct {
        const char* what;
        std::string packet;
        std::string expected;  // empty: dropped whole
    } cases[] = {
        {"attributes",
         "<d" + kExifNs +
             " exif:GPSLatitude=\"47,22.9N\" exif:FNumber='28/10'\n"
             "   exif:GPSLongitude = '8,32.7E'/>",
         "<d" + kExifNs + " exif:FNumber='28/10'/>"},
        {"elements",
         "<d" + kExifNs +
             "><exif:GPSAltitude>408/1</exif:GPSAltitude>"
             "<exif:FNumber>28/10</exif:FNumber><exif:GPSTimeStamp/></d>",
         "<d" + kExifNs + "><exif:FNumber>28/10</exif:FNumber></d>"},
        {"a creator in a sequence, rights kept",
         "<d" + kDcNs + kRdfNs +
             "><dc:creator>\n <rdf:Seq><rdf:li>Ada Artist</rdf:li></rdf:Seq>"
             "</dc:creator><dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Ada</rdf:li>"
             "</rdf:Alt></dc:rights></d>",
         "<d" + kDcNs + kRdfNs +
             "><dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Ada"
             "</rdf:li></rdf:Alt></dc:rights></d>"},
        {"a structure and what it holds",
         "<d xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">"
         "<Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\"><Iptc4xmpCore:CiEmailWork>"
         "ada@example.org</Iptc4xmpCore:CiEmailWork></Iptc4xmpCore:CreatorContactInfo>"
         "<Iptc4xmpCore:Location>Zurich</Iptc4xmpCore:Location></d>",
         "<d xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">"
         "<Iptc4xmpCore:Location>Zurich</Iptc4xmpCore:Location></d>"},
        {"serial numbers of three namespaces",
         "<d xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" aux:SerialNumber=\"SN-1\" "
         "aux:Lens=\"Zoom\" xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"><exifEX:BodySerialNumber>"
         "SN-1</exifEX:BodySerialNumber><exifEX:LensSerialNumber>L-2</exifEX:LensSerialNumber>"
         "</d>",
         "<d xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" aux:Lens=\"Zoom\" "
         "xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"></d>"},
        {"a prefix of another name",
         "<d xmlns:e=\"http://ns.adobe.com/exif/1.0/\" e:GPSSpeed=\"1\"/>",
         "<d xmlns:e=\"http://ns.adobe.com/exif/1.0/\"/>"},
        {"the default namespace",
         "<GPSLatitude xmlns=\"http://ns.adobe.com/exif/1.0/\">47</GPSLatitude><x/>", "<x/>"},
        {"a prefix never declared", "<d exif:GPSLatitude=\"47\" tiff:Artist=\"Ada\"/>", "<d/>"},
        {"the same names in another namespace",
         "<d xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:GPSNote=\"k\"><xmp:creator>k"
         "</xmp:creator></d>",
         "<d xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:GPSNote=\"k\"><xmp:creator>k"
         "</xmp:creator></d>"},
        {"comments, processing instructions and character data",
         "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><d><!-- Ada, at 47N -->"
         "<![CDATA[<kept>]]></d>   \n<?xpacket end=\"w\"?>",
         "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><d><![CDATA[<kept>]]></d>   \n"
         "<?xpacket end=\"w\"?>"},
        {"a '>' in a value", "<d a=\"x>y\"" + kExifNs + " exif:GPSLatitude=\"4>7\"/>",
         "<d a=\"x>y\"" + kExifNs + "/>"},
        {"cut short", "<d" + kExifNs + "><exif:GPSLatitude>47", ""},
        {"an end tag that closes nothing open", "<d></e>", ""},
        {"a document type", "<!DOCTYPE d [<!ENTITY a \"47\">]><d>&a;</d>", ""},
        {"UTF-16", std::string("<\0d\0/\0>\0", 8), ""},
        {"a comment left open", "<d><!-- 47N </d>", ""},
        {"a value left open", "<d exif:GPSLatitude=\"47/>", ""},
        {"a '<' in a value", "<d a=\"<\"/>", ""},
        {"attributes run together", "<d a=\"1\"exif:GPSLatitude=\"47\"/>", ""},
        {"101 elements deep", deep, ""},
        {"65 namespaces at once", crowded, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packet = Text(c.packet);
        // The function returns false exactly for the packets that are dropped whole, whose
        // expected text is empty.
        EXPECT_EQ(imaging::RemovePersonalXmp(packet), !c.expected.empty());
        // Compared character by character, so the spaces, quotes and line breaks around a removed
        // property count too.
        EXPECT_EQ(std::string(packet.begin(), packet.end()), c.expected);
    }
    // An empty packet counts as success, although dropped packets end up empty as well: here
    // nothing was refused.
    Bytes empty;
    EXPECT_TRUE(imaging::RemovePersonalXmp(empty));
    EXPECT_TRUE(empty.empty());
}

// A photograph's XMP as a camera's software writes it.
const char* const kPhotoXmp =
    "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
    "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
    "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    exif:GPSLatitude=\"47,22.887N\"\n"
    "    exif:GPSLongitude=\"8,32.698E\"\n"
    "    exif:DateTimeOriginal=\"2026-07-14T09:30:00\"\n"
    "    aux:SerialNumber=\"SN-4471-0099\"\n"
    "    tiff:Make=\"Nadu Test Camera\">\n"
    "   <dc:creator><rdf:Seq><rdf:li>Ada Artist</rdf:li></rdf:Seq></dc:creator>\n"
    "   <dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) The test suite</rdf:li>"
    "</rdf:Alt></dc:rights>\n"
    "   <exif:GPSAltitude>408/1</exif:GPSAltitude>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// The picture's metadata as a whole, through our JPEG writer to exiftool: the profile stays,
// the EXIF block and the XMP packet keep what describes the photograph and nothing else.
TEST(PersonalData, AJpegOfTheCleanedMetadataShowsNoneOfIt)
{
    if (!HasExiftool())
        GTEST_FAIL() << "exiftool (libimage-exiftool-perl) is needed";
    imaging::Image picture = testsupport::PatternImage(64, 48, false);
    // A reference into the picture, so what is set and cleaned here is what the encoder later
    // finds there.
    imaging::Metadata& meta = picture.Meta();
    meta.exif = PhotoExif();
    meta.xmp = Text(kPhotoXmp);
    meta.iccProfile = testsupport::ReadBytes(testsupport::DataPath("metadata/wide.icc"));
    // An empty profile would make the comparison below pass without proving anything.
    ASSERT_FALSE(meta.iccProfile.empty());
    // A copy taken before the cleaning, to compare with afterwards.
    const Bytes profile = meta.iccProfile;
    ASSERT_OK(imaging::RemovePersonalData(meta));
    EXPECT_EQ(meta.iccProfile, profile);
    // The packet is searched directly as well, since exiftool shows the tags it makes out and not
    // every byte of the text.
    for (const char* gone : {"GPS", "SN-4471-0099", "Ada Artist"})
        EXPECT_FALSE(Contains(meta.xmp, gone)) << gone;

    imaging::MemoryWriter out;
    // Encoding comes after the cleaning, so the file can hold only what is left in `meta`.
    ASSERT_OK(imaging::Encode(picture, imaging::ImageType::Jpeg, {}, out));
    const std::string tags = ExiftoolTags("cleaned.jpg", out.Bytes());
    // The XMP date is written as 2026-07-14T09:30:00 in the packet, but exiftool prints it in the
    // EXIF style, so both dates are looked for in the same form.
    for (const char* kept :
         {"\"IFD0:Make\": \"Nadu Test Camera\"",
          "\"ExifIFD:DateTimeOriginal\": \"2026:07:14 09:30:00\"",
          "\"ExifIFD:ExposureTime\": 0.004", "\"IFD0:Copyright\": \"(c) The test suite\"",
          "\"XMP-dc:Rights\": \"(c) The test suite\"", "\"XMP-tiff:Make\": \"Nadu Test Camera\"",
          "\"XMP-exif:DateTimeOriginal\": \"2026:07:14 09:30:00\"", "\"ICC_Profile:"})
        EXPECT_NE(tags.find(kept), std::string::npos) << kept << "\n" << tags;
    // The words are searched for in the whole output, tag names and file path included, so the
    // name given to the temporary file must not contain any of them.
    for (const char* gone : {"GPS", "Serial", "Ada Artist", "XMP-dc:Creator", "Artist", "Owner",
                             "MakerNote", "UserComment", "Thumbnail", "Warning"})
        EXPECT_EQ(tags.find(gone), std::string::npos) << gone << "\n" << tags;
}

}  // namespace
