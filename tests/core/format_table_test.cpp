// The format table and the file-name functions.
#include <gtest/gtest.h>

#include "core/format_table.h"

namespace {

TEST(FormatTable, MapsWordsWhateverTheirCase)
{
    const struct {
        const char* word;
        ImageType type;
    } cases[] = {
        {"TIFF", ImageType::Tiff}, {"Jpeg", ImageType::Jpeg}, {"J2K", ImageType::Jp2},
        {"ppm", ImageType::Pnm},   {"jpc", ImageType::J2k},   {"j2c", ImageType::J2k},
        {"bmp", ImageType::Bmp},   {"PCX", ImageType::Pcx},   {"tga", ImageType::Tga},
        {"png", ImageType::Png},   {"pgm", ImageType::Pnm},   {"jp2", ImageType::Jp2},
        {"gif", ImageType::None},  {"jpe", ImageType::None},  {"", ImageType::None},
        {"pbm", ImageType::None},  {" jpg", ImageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(GetImageType(c.word), c.type);
    }
}

TEST(FormatTable, EveryFormatWordOfTheWindowIsKnown)
{
    for (const char* word : {"bmp", "jpg", "png", "tif", "pcx", "tga", "j2k", "jpc", "pnm"})
        EXPECT_NE(GetImageType(word), ImageType::None) << word;
}

TEST(FileNames, SplitAtTheLastDotAndSeparator)
{
    const struct {
        const char* path;
        const char* full;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/a/b.c.jpg", "b.c.jpg", "b.c", "jpg"}, {"/a/photo.JPG", "photo.JPG", "photo", "JPG"},
        {"/a/noext", "noext", "noext", ""},      {"photo_1.png", "photo_1.png", "photo_1", "png"},
        {"/a.dir/file", "file", "file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileFullName(c.path), c.full);
        EXPECT_EQ(GetFileName(c.path), c.name);
        EXPECT_EQ(GetFileExt(c.path), c.ext);
    }
    EXPECT_EQ(GetImageType(GetFileExt("/a/noext")), ImageType::None);
}

}  // namespace
