// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF and XMP: carried from a photograph to our outputs, read back by exiftool, and kept true
// to the pixels (upright, at their size, without the camera's old preview).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"
#include "imaging/image_io.h"
#include "support/round_trip_pictures.h"
#include "support/test_data.h"

namespace {

using imaging::Image;
using imaging::ImageType;

const char* const kTags[] = {"Make",
                             "Model",
                             "DateTimeOriginal",
                             "Copyright",
                             "Orientation",
                             "ExifImageWidth",
                             "ExifImageHeight",
                             "ThumbnailLength",
                             "GPSLatitudeRef",
                             "XMP-dc:Description",
                             "XMP-tiff:Orientation"};

// exiftool's reading of the tags above ("-" for a tag the file lacks), numbers as numbers.
std::map<std::string, std::string> ReadWithExiftool(const std::string& path)
{
    std::string command = "exiftool -n -T -charset utf8";
    for (const char* tag : kTags)
        command += std::string(" -") + tag;
    const std::string line = testsupport::CommandOutput(command + " '" + path + "'");
    std::map<std::string, std::string> values;
    std::istringstream fields(line.substr(0, line.find('\n')));
    std::string value;
    for (const char* tag : kTags) {
        std::getline(fields, value, '\t');
        values[tag] = value;
    }
    return values;
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(Metadata, APhotographsExifAndXmpReachOurOutputsTrueToThePixels)
{
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "exiftool (libimage-exiftool-perl) is needed";
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(testsupport::DataPath(
        "metadata/photo-exif.jpg"));  // 64 x 48, Orientation 6, a preview, GPS, XMP
    Image photo;
    ASSERT_TRUE(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, photo));
    ASSERT_EQ(photo.Width(), 48u);  // turned upright
    ASSERT_TRUE(photo.Resample(24, 32));

    // How the EXIF block comes back: as written, or rebuilt from the directories of a TIFF
    // file (where the fields that describe a JPEG's compressed data have no place).
    enum class Exif { None, Same, Rebuilt };
    struct Case {
        ImageType type;
        const char* name;
        Exif exif;
        bool xmp;
        // What ImageMagick's `identify -verbose` shows of it; ImageMagick 6 leaves PNG's,
        // JPEG 2000's metadata unread and cannot read JPEG XL, so nothing for those.
        std::vector<const char*> imageMagick;
    };
    const char* const kDate = "exif:DateTimeOriginal: 2026:07:14 09:30:00";
    for (const Case& c : {Case{ImageType::Jpeg,
                               "meta.jpg",
                               Exif::Same,
                               true,
                               {kDate, "exif:Make: Nadu Test Camera",
                                "exif:Copyright: (c) The test suite", "Profile-xmp: "}},
                          Case{ImageType::Png, "meta.png", Exif::Same, true, {}},
                          Case{ImageType::Tiff,
                               "meta.tif",
                               Exif::Rebuilt,
                               true,
                               {kDate, "tiff:make: Nadu Test Camera",
                                "tiff:copyright: (c) The test suite", "Profile-xmp: "}},
                          Case{ImageType::Jp2, "meta.jp2", Exif::Same, true, {}},
                          Case{ImageType::Pcx, "meta.pcx", Exif::None, false, {}},
                          Case{ImageType::Webp, "meta.webp", Exif::Same, true, {"Profile-exif: "}},
                          Case{ImageType::Avif, "meta.avif", Exif::Same, true, {"Profile-exif: "}},
                          Case{ImageType::Jxl, "meta.jxl", Exif::Same, true, {}}}) {
        SCOPED_TRACE(c.name);
        imaging::MemoryWriter out;
        ASSERT_TRUE(imaging::Encode(photo, c.type, {}, out));
        const std::string path = testsupport::WriteTempFile(c.name, out.Bytes());
        std::map<std::string, std::string> tags = ReadWithExiftool(path);
        const std::string identified =
            testsupport::CommandOutput("identify -verbose '" + path + "'");
        std::remove(path.c_str());
        for (const char* shown : c.imageMagick)
            EXPECT_NE(identified.find(shown), std::string::npos) << shown;
        Image back;  // and our own reader finds what was written
        ASSERT_TRUE(
            imaging::LoadMemory(out.Bytes().data(), out.Bytes().size(), ImageType::None, {}, back));
        if (c.exif == Exif::Rebuilt) {
            EXPECT_TRUE(Contains(back.Meta().exif, "Nadu Test Camera"));
            EXPECT_TRUE(Contains(back.Meta().exif, "2026:07:14 09:30:00"));
        } else {
            EXPECT_EQ(back.Meta().exif,
                      c.exif == Exif::Same ? photo.Meta().exif : std::vector<uint8_t>());
        }
        EXPECT_EQ(back.Meta().xmp, c.xmp ? photo.Meta().xmp : std::vector<uint8_t>());
        if (c.exif != Exif::None) {
            EXPECT_EQ(tags["Make"], "Nadu Test Camera");
            EXPECT_EQ(tags["Model"], "Model Seven");
            EXPECT_EQ(tags["DateTimeOriginal"], "2026:07:14 09:30:00");
            EXPECT_EQ(tags["Copyright"], "(c) The test suite");
            EXPECT_EQ(tags["GPSLatitudeRef"], "N");
            EXPECT_EQ(tags["Orientation"], "1");  // the pixels are upright now
            const bool sized = c.exif == Exif::Same;
            EXPECT_EQ(tags["ExifImageWidth"], sized ? "24" : "-");
            EXPECT_EQ(tags["ExifImageHeight"], sized ? "32" : "-");
            EXPECT_EQ(tags["ThumbnailLength"], "-");  // the old preview is gone
        } else {
            EXPECT_EQ(tags["Make"], "-");
        }
        if (c.xmp) {
            EXPECT_EQ(tags["XMP-dc:Description"], "Été à Zürich, 14 juillet");
            EXPECT_EQ(tags["XMP-tiff:Orientation"], "1");
        } else {
            EXPECT_EQ(tags["XMP-dc:Description"], "-");
        }
    }
}

int OrientationOf(const std::vector<uint8_t>& exif)
{
    std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), exif.begin(), exif.end());
    return imaging::ReadExifOrientation(segment.data(), segment.size());
}

Image LoadMetadataFile(const std::string& name)
{
    const std::vector<uint8_t> bytes =
        testsupport::ReadBytes(testsupport::DataPath("metadata/" + name));
    Image image;
    EXPECT_TRUE(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, image));
    return image;
}

// Files of other programs (see tests/data/metadata/make-files.sh): a wide-gamut picture with its
// profile, or with its primaries named by number, and an EXIF block (Orientation 6, which
// these formats leave to their own rotation; avifenc turned it into one) and XMP packet. Each
// gives the profile or one that shows the same colours, and the blocks kept true to the
// upright pixels.
TEST(Metadata, OtherProgramsFilesGiveTheirProfileExifAndXmp)
{
    const Image reference = LoadMetadataFile("ref-wide.png");
    ASSERT_FALSE(reference.Meta().iccProfile.empty());
    const Image referenceSrgb = testsupport::InSrgb(reference);
    Image turnedSrgb = testsupport::InSrgb(reference);
    ASSERT_TRUE(imaging::TurnUpright(6, turnedSrgb));
    enum Colours {
        SameProfile,   // the reference's profile byte for byte
        SameColours,   // a profile (or pixels turned into sRGB) that shows the reference's colours
        StoredAsSrgb,  // the reference's stored values, labelled sRGB
    };
    const struct {
        const char* file;
        Colours colours;
        bool metadata;
        bool turned;  // a quarter clockwise by the file's own rotation
    } cases[] = {
        {"webp-meta.webp", SameProfile, true, false},
        {"avif-meta.avif", SameProfile, true, true},
        {"avif-nclx-p3.avif", SameColours, false, false},
        {"heic-meta.heic", SameProfile, true, false},
        {"jxl-meta-lossless.jxl", SameColours, true, false},
        {"jxl-meta-lossy.jxl", SameColours, true, false},
        {"jxl-compressed-boxes.jxl", StoredAsSrgb, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Image image = LoadMetadataFile(c.file);
        ASSERT_TRUE(image.IsValid());
        if (c.colours == SameProfile) {
            EXPECT_EQ(image.Meta().iccProfile, reference.Meta().iccProfile);
        }
        if (c.colours == StoredAsSrgb) {
            EXPECT_TRUE(image.Meta().iccProfile.empty());
            EXPECT_EQ(testsupport::MaxDifference(image, reference, false), 0);
        } else {
            // Wrong or missing colours move the green square and the reds by far more.
            EXPECT_LE(testsupport::MeanDifference(testsupport::InSrgb(image),
                                                  c.turned ? turnedSrgb : referenceSrgb),
                      3.0);
        }
        if (!c.metadata)
            continue;
        EXPECT_TRUE(Contains(image.Meta().exif, "Nadu Test Camera"));
        EXPECT_EQ(OrientationOf(image.Meta().exif), 1);
        EXPECT_TRUE(Contains(image.Meta().xmp, "Written by another program"));
        EXPECT_FALSE(Contains(image.Meta().xmp, "Orientation>6<"));
        EXPECT_FALSE(Contains(image.Meta().xmp, "Orientation='6'"));
        EXPECT_FALSE(Contains(image.Meta().xmp, "Orientation=\"6\""));
    }
}

// The bytes of `file` with four bytes at `find(bytes)` overwritten by `value` (big-endian).
std::vector<uint8_t> Damaged(const char* file, size_t (*find)(const std::vector<uint8_t>&),
                             uint32_t value)
{
    std::vector<uint8_t> bytes =
        testsupport::ReadBytes(testsupport::DataPath(std::string("metadata/") + file));
    const size_t at = find(bytes);
    if (at + 4 > bytes.size())
        return {};
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    return bytes;
}

size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return size_t(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) -
                  bytes.begin());
}

// The count before the TIFF header of a HEIF item or a JPEG XL box, "Exif\0\0" stepped over.
size_t TiffOffsetField(const std::vector<uint8_t>& bytes)
{
    size_t tiff =
        std::min(Find(bytes, std::string("MM\0*", 4)), Find(bytes, std::string("II*\0", 4)));
    if (tiff >= 6 &&
        std::equal(bytes.begin() + long(tiff) - 6, bytes.begin() + long(tiff), "Exif\0\0"))
        tiff -= 6;
    return tiff - 4;
}

// A damaged EXIF block, or a chunk that claims more than the file holds, costs the picture its
// metadata and nothing else.
TEST(Metadata, DamagedMetadataIsLeftOutAndThePictureLoads)
{
    const struct {
        const char* what;
        const char* file;
        size_t (*find)(const std::vector<uint8_t>&);
        uint32_t value;
    } cases[] = {
        // The EXIF chunk's size (little-endian) claims nearly 4 GiB.
        {"webp chunk size", "webp-meta.webp",
         [](const std::vector<uint8_t>& b) { return Find(b, "EXIF") + 4; }, 0xf0ffffff},
        {"avif offset", "avif-meta.avif", TiffOffsetField, 0xffffff00},
        {"heif offset", "heic-meta.heic", TiffOffsetField, 0xffffff00},
        {"jxl offset", "jxl-meta-lossless.jxl", TiffOffsetField, 0xffffff00},
        // The TIFF header's first directory points far past the block.
        {"avif directory", "avif-meta.avif",
         [](const std::vector<uint8_t>& b) { return TiffOffsetField(b) + 8; }, 0x7fffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Damaged(c.file, c.find, c.value);
        ASSERT_FALSE(bytes.empty());
        Image image;
        ASSERT_TRUE(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, image));
        EXPECT_EQ(image.Width() * image.Height(), 32u * 24);
        EXPECT_TRUE(image.Meta().exif.empty());
    }
}

// A TIFF file keeps EXIF in directories of its own, which become a block of their own when
// read. Damage there costs what it touches: an EXIF directory out of the file, or one that
// leads back to the first, is left out; a value outside the file loses its entry alone.
TEST(Metadata, DamagedTiffDirectoriesCostOnlyWhatTheyHold)
{
    Image photo = LoadMetadataFile("photo-exif.jpg");
    imaging::MemoryWriter out;
    ASSERT_TRUE(imaging::Encode(photo, ImageType::Tiff, {}, out));
    const std::vector<uint8_t>& file = out.Bytes();
    ASSERT_EQ(file[0], 'M');  // the file took the block's byte order
    const uint32_t firstDirectory =
        uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 | uint32_t(file[6]) << 8 | file[7];
    // The value field of an entry of the first directory, found by its tag and type.
    const auto valueOf = [&](uint8_t high, uint8_t low, uint8_t type) {
        const std::vector<uint8_t> entry = {high, low, 0, type};
        return size_t(std::search(file.begin() + firstDirectory, file.end(), entry.begin(),
                                  entry.end()) -
                      file.begin()) +
               8;
    };
    const size_t exifLink = valueOf(0x87, 0x69, 13), make = valueOf(0x01, 0x0f, 2);
    ASSERT_LT(exifLink, file.size());
    ASSERT_LT(make, file.size());
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        bool make, date;
    } cases[] = {
        {"as written", 0, 0, true, true},
        {"EXIF directory past the end", exifLink, 0x7ffffff0, true, false},
        {"EXIF directory is the first", exifLink, firstDirectory, true, false},
        {"make outside the file", make, 0xfffffff0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = file;
        for (int i = 0; c.at != 0 && i < 4; ++i)
            bytes[c.at + size_t(i)] = uint8_t(c.value >> (24 - 8 * i));
        Image image;
        ASSERT_TRUE(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, image));
        EXPECT_EQ(Contains(image.Meta().exif, "Nadu Test Camera"), c.make);
        EXPECT_EQ(Contains(image.Meta().exif, "2026:07:14 09:30:00"), c.date);
        EXPECT_TRUE(imaging::FitExifToPicture(image.Meta().exif, 1, 1));
    }
}

// Maker's notes too large for an EXIF block leave the EXIF directory without them, not the
// block without the EXIF directory; notes that fit are kept.
TEST(Metadata, ATiffsExifIsKeptWithoutMakerNotesTooLargeForTheBlock)
{
    for (const size_t notes : {size_t{100}, size_t{70000}}) {
        SCOPED_TRACE(notes);
        // Little-endian: a first directory (Make, the EXIF link) and an EXIF directory
        // (DateTimeOriginal, MakerNote), values after them.
        std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
        const auto u16 = [&](uint32_t v) {
            file.push_back(uint8_t(v));
            file.push_back(uint8_t(v >> 8));
        };
        const auto u32 = [&](uint32_t v) {
            u16(v & 0xffff);
            u16(v >> 16);
        };
        const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            u16(tag);
            u16(type);
            u32(count);
            u32(value);
        };
        const std::string make = "Nadu Test Camera", date = "2026:07:14 09:30:00";
        const uint32_t exif = 8 + 2 + 24 + 4, values = exif + 2 + 24 + 4;
        u16(2);
        entry(0x010f, 2, uint32_t(make.size() + 1), values);
        entry(0x8769, 4, 1, exif);
        u32(0);
        u16(2);
        entry(0x9003, 2, uint32_t(date.size() + 1), values + 18);
        entry(0x927c, 7, uint32_t(notes), values + 38);
        u32(0);
        file.insert(file.end(), make.c_str(), make.c_str() + make.size() + 1);
        file.push_back(0);
        file.insert(file.end(), date.c_str(), date.c_str() + date.size() + 1);
        file.resize(file.size() + notes, 'N');
        const std::vector<uint8_t> block = imaging::ExifBlockOfTiff(file.data(), file.size(), 8);
        EXPECT_TRUE(Contains(block, make));
        EXPECT_TRUE(Contains(block, date));
        EXPECT_EQ(Contains(block, std::string(50, 'N')), notes < imaging::kMaxExifBytes);
    }
}

TEST(Metadata, TheExifEditorRefusesDamageAndStaysInsideTheBlock)
{
    // A little-endian block: IFD0 with Orientation 8 and a next-directory link.
    const std::vector<uint8_t> good = {'I',  'I',  42, 0, 8, 0, 0, 0,              // header
                                       1,    0,                                    // one entry
                                       0x12, 0x01, 3,  0, 1, 0, 0, 0, 8, 0, 0, 0,  // Orientation
                                       26,   0,    0,  0};                         // next IFD
    std::vector<uint8_t> block = good;
    ASSERT_TRUE(imaging::FitExifToPicture(block, 10, 10));
    EXPECT_EQ(block[18], 1);                   // Orientation 1
    EXPECT_EQ(block[22] | block[23] << 8, 0);  // no second directory
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    for (const Damage& d :
         {Damage{"byte order", 0, 'X'}, Damage{"magic", 2, 43},
          Damage{"directory past the end", 4, 200}, Damage{"more entries than room", 8, 9}}) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = good;
        bad[d.at] = d.value;
        EXPECT_FALSE(imaging::FitExifToPicture(bad, 10, 10));
        EXPECT_EQ(bad.size(), good.size());
    }
    std::vector<uint8_t> cut(good.begin(), good.begin() + 12);
    EXPECT_FALSE(imaging::FitExifToPicture(cut, 10, 10));
}

// A little-endian EXIF block of directories of one-value LONG entries {tag, value}, each
// directory followed by its next-directory link; directories are placed one after another
// from byte 8.
struct ExifDirectory {
    std::vector<std::pair<uint16_t, uint32_t>> entries;
    uint32_t next = 0;
};

std::vector<uint8_t> ExifBlock(const std::vector<ExifDirectory>& directories)
{
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    for (const ExifDirectory& d : directories) {
        put(uint32_t(d.entries.size()), 2);
        for (auto [tag, value] : d.entries) {
            put(tag, 2);
            put(4, 2);
            put(1, 4);
            put(value, 4);
        }
        put(d.next, 4);
    }
    return b;
}

// The offsets of the directories a reader of `block` reaches from the first one through EXIF,
// GPS and interoperability links and next links, each counted as often as it is reached (at
// most `limit` in all).
std::vector<uint32_t> Reached(const std::vector<uint8_t>& block, size_t limit)
{
    const auto u16 = [&](size_t at) { return uint32_t(block[at] | block[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<uint32_t> reached, todo = {u32(4)};
    while (!todo.empty() && reached.size() < limit) {
        const uint32_t at = todo.back();
        todo.pop_back();
        if (at == 0 || at + 2 > block.size())
            continue;
        reached.push_back(at);
        const uint32_t n = u16(at);
        if (at + 2 + 12 * n + 4 > block.size())
            continue;
        for (uint32_t e = 0; e < n; ++e) {
            const uint32_t tag = u16(at + 2 + 12 * e);
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xa005)
                todo.push_back(u32(at + 2 + 12 * e + 8));
        }
        todo.push_back(u32(at + 2 + 12 * n));
    }
    return reached;
}

TEST(Metadata, AHostileExifLayoutIsWrittenBackCleanOrNotAtAll)
{
    // Each directory of one entry takes 18 bytes: the first at 8, the second at 26, ...
    std::vector<ExifDirectory> chain = {{{{0x8769, 26}}, 0}};
    for (uint32_t i = 0; i < 3000; ++i)
        chain.push_back({{{0x9000 + (i % 16), i}}, i + 1 < 3000 ? 26 + 18 * (i + 1) : 0});
    const struct {
        const char* what;
        std::vector<uint8_t> block;
        size_t directories;  // what a reader reaches in what we write
    } cases[] = {
        {"EXIF link back to the first directory", ExifBlock({{{{0x0112, 6}, {0x8769, 8}}, 0}}), 1},
        {"GPS directory linking back to the first",
         ExifBlock({{{{0x8825, 26}}, 0}, {{{0x8825, 8}}, 0}}), 2},
        {"EXIF directory leading on to itself",
         ExifBlock({{{{0x8769, 26}}, 0}, {{{0x9000, 1}}, 26}}), 2},
        {"3000 directories chained after the EXIF one", ExifBlock(chain), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = c.block;
        ASSERT_TRUE(imaging::FitExifToPicture(block, 10, 10));
        const std::vector<uint32_t> reached = Reached(block, 10);
        EXPECT_EQ(reached.size(), c.directories);
        EXPECT_LE(block.size(), 8u + 18 * 2 + 12);
    }
    // A camera's layout (first directory, EXIF directory, preview directory) is edited in place.
    std::vector<uint8_t> plain =
        ExifBlock({{{{0x0112, 6}, {0x8769, 38}}, 56}, {{{0x9000, 1}}, 0}, {{{0x0103, 6}}, 0}});
    std::vector<uint8_t> edited = plain;
    ASSERT_TRUE(imaging::FitExifToPicture(edited, 10, 10));
    ASSERT_EQ(edited.size(), plain.size());
    EXPECT_EQ(edited[18], 1);  // Orientation 1
    EXPECT_EQ(Reached(edited, 10).size(), 2u);
}

}  // namespace
