// EXIF and XMP: carried from a photograph to our outputs, read back by exiftool, and kept true
// to the pixels (upright, at their size, without the camera's old preview).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/exif_block.h"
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
    command += " '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string line;
    std::array<char, 4096> buffer{};
    while (pipe && fgets(buffer.data(), int(buffer.size()), pipe.get()))
        line += buffer.data();
    std::map<std::string, std::string> values;
    std::istringstream fields(line.substr(0, line.find('\n')));
    std::string value;
    for (const char* tag : kTags) {
        std::getline(fields, value, '\t');
        values[tag] = value;
    }
    return values;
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

    struct Case {
        ImageType type;
        const char* name;
        bool exif, xmp;
    };
    for (const Case& c : {Case{ImageType::Jpeg, "meta.jpg", true, true},
                          Case{ImageType::Png, "meta.png", true, true},
                          Case{ImageType::Tiff, "meta.tif", false, true},
                          Case{ImageType::Jp2, "meta.jp2", true, true},
                          Case{ImageType::Pcx, "meta.pcx", false, false}}) {
        SCOPED_TRACE(c.name);
        imaging::MemoryWriter out;
        ASSERT_TRUE(imaging::Encode(photo, c.type, {}, out));
        const std::string path = testsupport::WriteTempFile(c.name, out.Bytes());
        std::map<std::string, std::string> tags = ReadWithExiftool(path);
        std::remove(path.c_str());
        Image back;  // and our own reader finds what was written
        ASSERT_TRUE(
            imaging::LoadMemory(out.Bytes().data(), out.Bytes().size(), ImageType::None, {}, back));
        EXPECT_EQ(back.Meta().exif, c.exif ? photo.Meta().exif : std::vector<uint8_t>());
        EXPECT_EQ(back.Meta().xmp, c.xmp ? photo.Meta().xmp : std::vector<uint8_t>());
        if (c.exif) {
            EXPECT_EQ(tags["Make"], "Nadu Test Camera");
            EXPECT_EQ(tags["Model"], "Model Seven");
            EXPECT_EQ(tags["DateTimeOriginal"], "2026:07:14 09:30:00");
            EXPECT_EQ(tags["Copyright"], "(c) The test suite");
            EXPECT_EQ(tags["GPSLatitudeRef"], "N");
            EXPECT_EQ(tags["Orientation"], "1");  // the pixels are upright now
            EXPECT_EQ(tags["ExifImageWidth"], "24");
            EXPECT_EQ(tags["ExifImageHeight"], "32");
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

}  // namespace
