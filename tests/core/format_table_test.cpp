// SPDX-License-Identifier: GPL-3.0-or-later
// The format table and the file-name functions.
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "core/format_table.h"
#include "imaging/format_registry.h"

namespace {

struct WordCase {
    const char* word;
    ImageType type;
};

// The words and extensions the program has always known, with their types, and the window's
// format box in its order: the registry must give exactly these.
const WordCase kKnownExtensions[] = {
    {"bmp", ImageType::Bmp},
    {"jpg", ImageType::Jpeg},
    {"jpeg", ImageType::Jpeg},
    {"png", ImageType::Png},
    {"tif", ImageType::Tiff},
    {"tiff", ImageType::Tiff},
    {"tga", ImageType::Tga},
    {"pcx", ImageType::Pcx},
    {"jp2", ImageType::Jp2},
    {"j2k", ImageType::Jp2},
    {"jpc", ImageType::J2k},
    {"j2c", ImageType::J2k},
    {"pnm", ImageType::Pnm},
    {"pgm", ImageType::Pnm},
    {"ppm", ImageType::Pnm},
    {"webp", ImageType::Webp},
    {"avif", ImageType::Avif},
    {"jxl", ImageType::Jxl},
    {"heic", ImageType::Heif},
    {"heif", ImageType::Heif},
    {"gif", ImageType::Gif},
    // Camera raw files, read only.
    {"dng", ImageType::Raw},
    {"cr2", ImageType::Raw},
    {"cr3", ImageType::Raw},
    {"crw", ImageType::Raw},
    {"nef", ImageType::Raw},
    {"nrw", ImageType::Raw},
    {"arw", ImageType::Raw},
    {"srf", ImageType::Raw},
    {"sr2", ImageType::Raw},
    {"raf", ImageType::Raw},
    {"orf", ImageType::Raw},
    {"rw2", ImageType::Raw},
    {"rwl", ImageType::Raw},
    {"pef", ImageType::Raw},
    {"srw", ImageType::Raw},
    {"x3f", ImageType::Raw},
    {"mrw", ImageType::Raw},
    {"3fr", ImageType::Raw},
    {"erf", ImageType::Raw},
    {"kdc", ImageType::Raw},
    {"dcr", ImageType::Raw},
    {"mos", ImageType::Raw},
    {"iiq", ImageType::Raw},
};
// The nine words the window has always offered, in their order, then the formats added later.
const char* const kWindowFormatWords[] = {"bmp", "jpg", "png",  "tif",  "pcx", "tga", "j2k",
                                          "jpc", "pnm", "webp", "avif", "jxl", "gif"};

TEST(FormatTable, AcceptsExactlyTheKnownExtensionsInAnyCase)
{
    std::set<wxString> expected;
    for (const auto& c : kKnownExtensions) {
        SCOPED_TRACE(c.word);
        expected.insert(c.word);
        EXPECT_EQ(GetImageType(c.word), c.type);
        EXPECT_EQ(GetImageType(wxString(c.word).Upper()), c.type);
    }
    const wxArrayString known = GetKnownExtensions();
    EXPECT_EQ(std::set<wxString>(known.begin(), known.end()), expected);
    EXPECT_EQ(known.size(), expected.size()) << "an extension listed twice";
}

// Spellings in other cases (every known extension is also tried in capitals above), and words
// that name no format.
TEST(FormatTable, MapsWordsWhateverTheirCase)
{
    const WordCase cases[] = {
        {"TIFF", ImageType::Tiff}, {"Jpeg", ImageType::Jpeg}, {"J2K", ImageType::Jp2},
        {"PCX", ImageType::Pcx},   {"GIF", ImageType::Gif},   {"jpe", ImageType::None},
        {"HeIc", ImageType::Heif}, {"WebP", ImageType::Webp}, {"JXL", ImageType::Jxl},
        {"", ImageType::None},     {"pbm", ImageType::None},  {" jpg", ImageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(GetImageType(c.word), c.type);
    }
}

// Each word of the format box names the type the output is written as, and an output file
// named by it is accepted when added to the list again.
TEST(FormatTable, OffersTheWindowsFormatWordsInTheirOrder)
{
    const wxArrayString words = GetOutputFormatWords();
    ASSERT_EQ(words.size(), std::size(kWindowFormatWords));
    for (size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(kWindowFormatWords[i]);
        EXPECT_EQ(words[i], kWindowFormatWords[i]);
        EXPECT_NE(GetImageType(kWindowFormatWords[i]), ImageType::None);
        EXPECT_NE(GetKnownExtensions().Index(words[i]), wxNOT_FOUND);
        const imaging::FormatRow* row = imaging::FindOutputFormat(kWindowFormatWords[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, GetImageType(words[i]));
    }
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
