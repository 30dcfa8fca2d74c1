// SPDX-License-Identifier: GPL-3.0-or-later
// Converting entries: the size rules, output names and formats, safe writes, and the loop.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/convert_params.h"
#include "core/convert/output_plan.h"
#include "core/convert/picture_pipeline.h"
#include "core/format_table.h"
#include "core/item.h"
#include "core/item_list.h"
#include "core/picture_files.h"
#include "imaging/colour.h"
#include "imaging/format_registry.h"
#include "support/naming_cases.h"

namespace fs = std::filesystem;
using imaging::Image;
using imaging::ImageType;
using testsupport::ReadPicture;

namespace {

// Sizes by a factor and fills in all that a written output needs. A word the lookup does not know
// leaves m_format null, and the failure test below uses that to ask for an output without a usable
// format.
ConvertParams FactorParams(double factor, const fs::path& folder, const char* format = "png")
{
    ConvertParams params;
    params.m_useFactor = true;
    params.m_factor = factor;
    params.m_outputFolder = folder.string();
    params.m_format = imaging::FindOutputFormat(format);
    params.m_watermark = "";
    return params;
}

// Sets the size rule alone. Folder and format keep their defaults, so these parameters suit
// PrepareImage, which writes nothing, and not Convert.
ConvertParams BoxParams(long width, long height, bool keepAspect)
{
    ConvertParams params;
    params.m_useFactor = false;
    params.m_width = width;
    params.m_height = height;
    params.m_keepAspect = keepAspect;
    return params;
}

// A source as the list holds it, converted through the one-picture pipeline as a run would:
// named by the naming rule, its picture prepared and written.
struct TestEntry {
    std::string path;
    std::string name;

    // Built from the listed name, not from the path, since an entry can be listed under another
    // name than its file has. It looks at no other entry and no existing file; numbered names come
    // from the list's plan.
    std::string GetOutputPath(const ConvertParams& params) const
    {
        return OutputPathFor(params.m_outputFolder, name, GetFormatWord(params));
    }
    // Stops before anything is written, so a test can look at the resized pixels themselves. The
    // status of PrepareRun is dropped, and only the one from reading and resizing the picture
    // reaches the caller.
    imaging::Status PrepareImage(Image& image, const ConvertParams& params) const
    {
        PreparedRun run;
        (void)PrepareRun(params, run);
        return PreparePicture(path, run, image);
    }
    // Writes straight to the path the naming rule gives, even when that is the source itself. The
    // reason for a failure is lost here; tests that need it go through PrepareImage or the list.
    bool Convert(const ConvertParams& params) const
    {
        PreparedRun run;
        (void)PrepareRun(params, run);
        return static_cast<bool>(ConvertPicture(path, GetOutputPath(params), run));
    }
};

TestEntry Entry(const fs::path& path, const std::string& name)
{
    return {path.string(), name};
}

// Turns parameters into the form that ConvertAll and StartConvert take, again without looking at
// the status. A setting that cannot work therefore shows up as failed entries and not here.
PreparedRun Prepared(const ConvertParams& params)
{
    PreparedRun run;
    (void)PrepareRun(params, run);
    return run;
}

// Allocates an entry for CItemList::AddItem. The tests hand the pointer over and do not delete it
// themselves.
CItem* NewEntry(const fs::path& path, const wxString& name)
{
    auto* item = new CItem;
    item->m_path = path.string();
    item->m_name = name;
    return item;
}

std::vector<uint8_t> Head(const fs::path& path, size_t n)
{
    std::vector<uint8_t> bytes = testsupport::ReadBytes(path.string());
    // A file shorter than n gives fewer bytes, so a comparison with a signature fails on the
    // length instead of reading past the end.
    bytes.resize(std::min(bytes.size(), n));
    return bytes;
}

// The value of the Compression tag (259) of a little- or big-endian TIFF; 0 when absent.
unsigned TiffCompression(const fs::path& path)
{
    const std::vector<uint8_t> b = testsupport::ReadBytes(path.string());
    // The header takes 8 bytes: the byte order, a magic number and the offset of the first
    // directory. Anything shorter counts as having no tag.
    if (b.size() < 8)
        return 0;
    // The file starts with II for little-endian and MM for big-endian, so the first byte decides
    // how all later numbers are read.
    const bool little = b[0] == 'I';
    // Neither reader checks its bounds. Each use below comes after a test that the bytes are
    // there, and a new use needs one too.
    auto u16 = [&](size_t at) {
        return little ? unsigned(b[at] | b[at + 1] << 8) : unsigned(b[at] << 8 | b[at + 1]);
    };
    auto u32 = [&](size_t at) {
        return little ? uint32_t(u16(at) | u16(at + 2) << 16)
                      : uint32_t(u16(at) << 16 | u16(at + 2));
    };
    const size_t ifd = u32(4);
    // The directory begins with a two-byte count, which has to lie inside the file before it can
    // be read.
    if (ifd + 2 > b.size())
        return 0;
    const unsigned entries = u16(ifd);
    // Entries are 12 bytes each and follow the count. With the directory at 8, the first starts at
    // 10 and the second at 22. The second condition ends the loop in a file cut short, whatever
    // count it claims.
    for (unsigned i = 0; i < entries && ifd + 2 + i * 12 + 12 <= b.size(); ++i) {
        const size_t at = ifd + 2 + i * 12;
        // An entry holds the tag in 2 bytes, the type in 2, the count in 4 and the value in the
        // last 4. Compression is a 16-bit value stored at the front of that field, so reading two
        // bytes at offset 8 works in both byte orders.
        if (u16(at) == 259)
            return u16(at + 8);
    }
    return 0;
}

// One progress call as the observer got it: the entry's place in the list, and its status cut down
// to success or failure.
struct Report {
    int index;
    bool ok;
};

// Keeps the progress calls in the order they arrive and can ask the list to stop from inside one
// of them, as a user would in the middle of a run. The other two callbacks only satisfy the
// interface.
class RecordingObserver : public IObserver {
public:
    DuplicateAnswer OnDuplicateFile(const wxString&) override { return {}; }
    void OnListChanged(const std::vector<CItem*>&) override {}
    void OnConvertProgress(int index, const imaging::Status& result) override
    {
        reports.push_back({index, static_cast<bool>(result)});
        // The report is stored first, so with stopAfter at 1 the stop is asked for during the
        // first call. The initial -1 equals no size and lets the run go to its end.
        if (stopAfter == static_cast<int>(reports.size()))
            list->StopConvert();
    }

    // Not owned. It has to be set before a run with stopAfter, because the callback uses it
    // without a check.
    CItemList* list = nullptr;
    int stopAfter = -1;
    // Its size is also what stopAfter is compared with, so a test that runs the list again clears
    // it first.
    std::vector<Report> reports;
};

}  // namespace

TEST(PrepareImage, ResizesByTheSizeRules)
{
    const auto folder = testsupport::FreshFolder();
    // Halves go up: 101 x 0.5 = 50.5 gives 51 and 75 x 0.5 = 37.5 gives 38. In the 0.1 case 4
    // would become 0, so 30 is not cut to 3 either. With the aspect kept, the smaller ratio wins:
    // 80 x 60 in a 40 box has 0.5 and 0.67, giving 40 x 30; 10 x 5 has 4 and 8, giving 40 x 20.
    const struct {
        const char* what;
        uint32_t width, height;
        ConvertParams params;
        uint32_t expectedWidth, expectedHeight;
    } cases[] = {
        {"factor 0.5 rounds halves up", 101, 75, FactorParams(0.5, folder), 51, 38},
        {"factor 1 keeps the size", 33, 21, FactorParams(1, folder), 33, 21},
        {"factor 2 doubles", 5, 3, FactorParams(2, folder), 10, 6},
        {"a side below 1 leaves the whole size", 4, 30, FactorParams(0.1, folder), 4, 30},
        {"box without aspect stretches", 80, 60, BoxParams(40, 40, false), 40, 40},
        {"box with aspect shrinks into it", 80, 60, BoxParams(40, 40, true), 40, 30},
        {"box with aspect enlarges", 10, 5, BoxParams(40, 40, true), 40, 20},
        {"box equal to the size", 12, 9, BoxParams(12, 9, false), 12, 9},
        // 5/6 in single precision is a little under, so 3 x s + 0.5 stays below 3.
        {"single-precision ratio", 6, 3, BoxParams(5, 100000, true), 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, and each writes its own picture over the last before
        // reading it.
        const fs::path source = folder / "source.bmp";
        testsupport::WritePicture(testsupport::PatternImage(c.width, c.height, false), source,
                                  ImageType::Bmp);
        Image image;
        const imaging::Status s = Entry(source, "source.bmp").PrepareImage(image, c.params);
        // An ASSERT, since the size of an image that was not prepared would only add misleading
        // failures.
        ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
        EXPECT_EQ(image.Width(), c.expectedWidth);
        EXPECT_EQ(image.Height(), c.expectedHeight);
    }
}

TEST(PrepareImage, KeepsThePixelsWhenTheSizeDoesNotChange)
{
    const auto folder = testsupport::FreshFolder();
    const Image original = testsupport::PatternImage(4, 7, false);  // 4 x 0.1 rounds to 0
    testsupport::WritePicture(original, folder / "a.bmp", ImageType::Bmp);
    Image image;
    ASSERT_TRUE(static_cast<bool>(
        Entry(folder / "a.bmp", "a.bmp").PrepareImage(image, FactorParams(0.1, folder))));
    // BMP stores the pixels exactly, so a difference could only come from the pipeline resampling
    // a picture it should pass through.
    EXPECT_EQ(testsupport::MaxDifference(image, original, false), 0);
}

TEST(PrepareImage, ReadsTheSourceByItsContentAndReportsWhatIsNotAPicture)
{
    const auto folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::PatternImage(6, 4, false), folder / "real.png",
                              ImageType::Png);
    // The name now says BMP while the bytes are still PNG, so a reader that trusted the extension
    // would fail here.
    fs::rename(folder / "real.png", folder / "x.bmp");
    Image image;
    EXPECT_TRUE(static_cast<bool>(
        Entry(folder / "x.bmp", "x.bmp").PrepareImage(image, FactorParams(1, folder))));
    EXPECT_EQ(image.Width(), 6u);

    testsupport::WriteText(folder / "text.jpg", "hello, not a picture");
    const imaging::Status s =
        Entry(folder / "text.jpg", "text.jpg").PrepareImage(image, FactorParams(1, folder));
    EXPECT_FALSE(static_cast<bool>(s));
    EXPECT_FALSE(s.Message().empty());
    // image still held the picture read above when this call began. A failed read has to leave it
    // invalid, or a caller could go on with the earlier picture.
    EXPECT_FALSE(image.IsValid());
}

TEST(Convert, NamesTheOutputByBaseNameAndFormatWord)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    testsupport::WritePicture(testsupport::PatternImage(8, 8, false), folder / "photo.JPG",
                              ImageType::Jpeg);
    const TestEntry photo = Entry(folder / "photo.JPG", "photo.JPG");

    ConvertParams params = FactorParams(1, folder / "out", "png");
    // The source's extension goes, whatever its case, and the format word takes its place.
    EXPECT_EQ(photo.GetOutputPath(params), (folder / "out" / "photo.png").string());
    EXPECT_TRUE(photo.Convert(params));
    EXPECT_EQ(ReadPicture(folder / "out" / "photo.png").Width(), 8u);

    // Words are looked up where they are typed: the extension is the format's own word.
    EXPECT_EQ(imaging::FindOutputFormat("PNG"), nullptr);

    // The folder is joined with a slash even when it already ends in one. The doubled slash stays
    // in the text of the path but names the same file, as the next checks show.
    params = FactorParams(1, folder.string() + "/out/", "bmp");
    EXPECT_EQ(photo.GetOutputPath(params), folder.string() + "/out//photo.bmp");
    EXPECT_TRUE(photo.Convert(params));
    EXPECT_TRUE(fs::exists(folder / "out" / "photo.bmp"));

    // The file on disk is still photo.JPG; only the listed name differs, and the output follows
    // that name.
    const TestEntry renamed = Entry(folder / "photo.JPG", "photo_1.jpg");
    EXPECT_TRUE(renamed.Convert(FactorParams(1, folder / "out", "png")));
    EXPECT_TRUE(fs::exists(folder / "out" / "photo_1.png"));
}

TEST(Convert, WritesEachFormatTheWayItsWordSays)
{
    const auto folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::PatternImage(16, 12, false), folder / "photo.bmp",
                              ImageType::Bmp);
    // Listed as photo.jpg but read from photo.bmp, so every output is photo plus its word. For the
    // word bmp that is the source itself, replaced by the same pixels, and the words after it
    // still read the same picture.
    const TestEntry photo = Entry(folder / "photo.bmp", "photo.jpg");

    ASSERT_TRUE(photo.Convert(FactorParams(1, folder, "tif")));
    // In TIFF a compression value of 1 means the pixels are stored uncompressed. The helper gives
    // 0 for a missing tag, so that would fail as well.
    EXPECT_EQ(TiffCompression(folder / "photo.tif"), 1u);

    ASSERT_TRUE(photo.Convert(FactorParams(1, folder, "j2k")));
    // The signature box that opens a JP2 file. The word j2k therefore means the boxed file, while
    // jpc below means the bare codestream, which starts with the markers FF4F and FF51.
    const std::vector<uint8_t> jp2Signature = {0,   0,   0,    0x0c, 'j',  'P',
                                               ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
    EXPECT_EQ(Head(folder / "photo.j2k", 12), jp2Signature);

    ASSERT_TRUE(photo.Convert(FactorParams(1, folder, "jpc")));
    EXPECT_EQ(Head(folder / "photo.jpc", 4), (std::vector<uint8_t>{0xff, 0x4f, 0xff, 0x51}));

    ASSERT_TRUE(photo.Convert(FactorParams(1, folder, "jpg")));
    // FFD8 opens a JPEG file, and the FF after it begins the next marker.
    EXPECT_EQ(Head(folder / "photo.jpg", 3), (std::vector<uint8_t>{0xff, 0xd8, 0xff}));
    EXPECT_LE(testsupport::MaxDifference(ReadPicture(folder / "photo.jpg"),
                                         testsupport::PatternImage(16, 12, false), false),
              80);  // quality 90 on a busy 16 x 12 pattern

    // These formats lose nothing, so the pixels have to come back with no difference at all,
    // unlike the JPEG above.
    for (const char* word : {"bmp", "png", "pcx", "tga", "pnm"}) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(photo.Convert(FactorParams(1, folder, word)));
        EXPECT_EQ(testsupport::MaxDifference(ReadPicture(folder / (std::string("photo.") + word)),
                                             testsupport::PatternImage(16, 12, false), false),
                  0);
    }
}

// A picture of each later format converts to every output word, and the written file holds it.
TEST(Convert, LaterFormatsConvertToEveryOutputWord)
{
    const auto folder = testsupport::FreshFolder();
    for (const char* source : {"heic-rgb.heic", "avif-rgb.avif", "webp-lossless-rgb.webp",
                               "jxl-lossless-rgb.jxl", "gif-palette.gif"}) {
        const TestEntry entry =
            Entry(testsupport::DataPath(std::string("modern/") + source), source);
        // The words come from the program's own list, so a newly added output format is tested
        // here without a change.
        for (const wxString& outputWord : GetOutputFormatWords()) {
            const std::string word = outputWord.ToStdString();
            SCOPED_TRACE(std::string(source) + " to " + word);
            ASSERT_TRUE(entry.Convert(FactorParams(1, folder, word.c_str())));
            // The listed name is the source's file name, so the output keeps its stem:
            // heic-rgb.heic to png gives heic-rgb.png.
            const fs::path written = folder / (fs::path(source).stem().string() + "." + word);
            const imaging::Image picture = ReadPicture(written);
            // Each of the sources is 32 x 32. Only the size is compared, as some of the words
            // write lossy files.
            EXPECT_EQ(picture.Width(), 32u);
            EXPECT_EQ(picture.Height(), 32u);
            fs::remove(written);
        }
    }
}

// A wide-gamut photograph (Display P3's primaries) with its camera, date, place and caption,
// converted to every output word, looks the same in a colour-managed viewer: its profile
// travels with the pixels, or the pixels are turned into sRGB's colours. What it says of
// itself travels wherever the format holds it.
TEST(Convert, AWideGamutPhotographLooksTheSameInEveryOutputWord)
{
    const auto folder = testsupport::FreshFolder();
    const std::vector<uint8_t> bytes =
        testsupport::ReadBytes(testsupport::DataPath("metadata/photo-exif.jpg"));
    Image photo;
    ASSERT_TRUE(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, photo));
    // The same pixels without a profile, side by side: they mean sRGB and must come out as stored.
    const fs::path plainPath = folder / "plain.png";
    ASSERT_TRUE(imaging::SaveFile(photo, plainPath.string(), ImageType::Png, {}));
    const Image plain = ReadPicture(plainPath);
    // The profile is attached only after plain.png has been saved. The other way round, both
    // sources would carry it and the comparison of the two would mean nothing.
    photo.Meta().iccProfile = testsupport::ReadBytes(testsupport::DataPath("metadata/wide.icc"));
    // An empty profile would make the check below, that the PNG kept it, pass without proving
    // anything.
    ASSERT_FALSE(photo.Meta().iccProfile.empty());
    const fs::path sourcePath = folder / "p3.png";
    ASSERT_TRUE(imaging::SaveFile(photo, sourcePath.string(), ImageType::Png, {}));
    // The reference is the saved file read back, not the picture in memory, so it is what each
    // conversion starts from.
    const Image source = ReadPicture(sourcePath);
    ASSERT_EQ(source.Meta().iccProfile, photo.Meta().iccProfile);
    // Both sides are compared as sRGB. A file that keeps the profile and one whose pixels were
    // converted hold different numbers for the same colour, and only this makes them comparable.
    const Image sourceSrgb = testsupport::InSrgb(source);

    const TestEntry entry = Entry(sourcePath, "p3");
    const TestEntry plainEntry = Entry(plainPath, "plain");
    const fs::path outputs = folder / "out";
    fs::create_directories(outputs);
    for (const wxString& outputWord : GetOutputFormatWords()) {
        const std::string word = outputWord.ToStdString();
        SCOPED_TRACE(word);
        ASSERT_TRUE(entry.Convert(FactorParams(1, outputs, word.c_str())));
        ASSERT_TRUE(plainEntry.Convert(FactorParams(1, outputs, word.c_str())));
        const Image back = ReadPicture(outputs / ("p3." + word));
        const Image plainBack = ReadPicture(outputs / ("plain." + word));
        const imaging::FormatRow* row = imaging::FindOutputFormat(word);
        ASSERT_NE(row, nullptr);
        // Either the very same profile comes back or none at all. A profile left beside pixels
        // already turned into sRGB would make a viewer convert them twice.
        EXPECT_EQ(back.Meta().iccProfile,
                  row->carries.iccProfile ? source.Meta().iccProfile : std::vector<uint8_t>());
        // Words whose encoders may change pixels get a limit on the mean difference. Any other
        // word is held to the limit for each pixel, so a new lossy format has to be added here.
        const bool lossy = word == "jpg" || word == "webp" || word == "avif" || word == "jxl";
        EXPECT_TRUE(plainBack.Meta().iccProfile.empty());
        if (lossy) {
            EXPECT_LE(testsupport::MeanDifference(testsupport::InSrgb(back), sourceSrgb), 3.0);
            EXPECT_LE(testsupport::MeanDifference(plainBack, plain), 3.0);
        } else {
            // One step is allowed for rounding when the wide colours are converted. The plain
            // picture needs no conversion, so it has to come back exactly.
            EXPECT_LE(testsupport::MaxDifference(testsupport::InSrgb(back), sourceSrgb, false), 1);
            EXPECT_LE(testsupport::MaxDifference(plainBack, plain, false), 0);
        }
        // The wide-gamut colours stay apart from the same numbers read as sRGB.
        EXPECT_GE(testsupport::MaxDifference(testsupport::InSrgb(back), plainBack, false), 12);
        // Searches the raw block without parsing it. The string is built from both ends of the
        // block, so zero bytes inside do not cut it short.
        const auto holds = [](const std::vector<uint8_t>& block, const std::string& text) {
            return std::string(block.begin(), block.end()).find(text) != std::string::npos;
        };
        // Compared with the table in both directions: a format said to carry EXIF has to hold the
        // text, and one said not to must come back without it. The XMP check works the same way.
        EXPECT_EQ(holds(back.Meta().exif, "2026:07:14 09:30:00"), row->carries.exif);
        EXPECT_EQ(holds(back.Meta().exif, "Model Seven"), row->carries.exif);
        EXPECT_EQ(holds(back.Meta().xmp, "Zürich"), row->carries.xmp);
    }
}

TEST(Convert, FailsWithoutLeavingOrDestroyingFiles)
{
    const auto folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::PatternImage(8, 8, false), folder / "photo.bmp",
                              ImageType::Bmp);
    // It opens with the two letters of a bitmap and then breaks off, so the type can look right
    // while the content is useless.
    testsupport::WriteText(folder / "broken.bmp", "BM but nothing more of a bitmap");
    // This sits exactly where broken.bmp would be converted to, so a failed conversion that
    // touched its output would destroy it.
    testsupport::WriteText(folder / "broken.png", "an earlier output");
    const TestEntry photo = Entry(folder / "photo.bmp", "photo.bmp");

    EXPECT_FALSE(photo.Convert(FactorParams(1, folder, "")));                 // no format word
    EXPECT_FALSE(photo.Convert(FactorParams(1, folder, "heic")));             // read, never written
    EXPECT_FALSE(photo.Convert(FactorParams(1, folder / "missing", "png")));  // no folder
    EXPECT_FALSE(Entry(folder / "broken.bmp", "broken.bmp").Convert(FactorParams(1, folder)));
    EXPECT_FALSE(Entry(folder / "gone.bmp", "gone.bmp").Convert(FactorParams(1, folder)));

    // The earlier output is 17 characters long, so its size shows that it was neither emptied nor
    // replaced.
    EXPECT_EQ(testsupport::ReadBytes((folder / "broken.png").string()).size(), 17u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // Just the three files made above: no half-written output, no temporary file and no folder
    // called missing.
    EXPECT_EQ(names, (std::vector<std::string>{"broken.bmp", "broken.png", "photo.bmp"}));
}

TEST(Convert, ReplacesTheSourceItselfWithTheWholeNewPicture)
{
    const auto folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::PatternImage(20, 10, false), folder / "photo.png",
                              ImageType::Png);
    const TestEntry photo = Entry(folder / "photo.png", "photo.png");
    ConvertParams params = FactorParams(0.5, folder, "png");
    // Makes sure the test is about what it claims: the output path has to be the source's own
    // path.
    ASSERT_EQ(photo.GetOutputPath(params), (folder / "photo.png").string());
    ASSERT_TRUE(photo.Convert(params));
    const Image result = ReadPicture(folder / "photo.png");
    // Half of 20 x 10. This can only come out right if the source was read before the new file
    // took its place.
    EXPECT_EQ(result.Width(), 10u);
    EXPECT_EQ(result.Height(), 5u);
    // A single entry in the folder means that no temporary file stays behind next to the replaced
    // picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(ConvertAll, ReportsEveryEntryInOrderAndGoesOnAfterAFailure)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    testsupport::WritePicture(testsupport::PatternImage(8, 8, false), folder / "a.bmp",
                              ImageType::Bmp);
    testsupport::WriteText(folder / "b.bmp", "not a picture");
    testsupport::WritePicture(testsupport::PatternImage(4, 4, false), folder / "c.bmp",
                              ImageType::Bmp);

    CItemList list;
    RecordingObserver observer;
    observer.list = &list;
    list.AddObserver(&observer);
    // An empty list is a run without entries: it returns at once and calls the observer for
    // nothing.
    list.ConvertAll(Prepared(FactorParams(1, folder / "out")));
    EXPECT_TRUE(observer.reports.empty());

    list.AddItem(NewEntry(folder / "a.bmp", "a.bmp"));
    list.AddItem(NewEntry(folder / "b.bmp", "b.bmp"));
    list.AddItem(NewEntry(folder / "c.bmp", "c.bmp"));
    list.ConvertAll(Prepared(FactorParams(1, folder / "out")));
    // Checked straight after the call, because ConvertAll comes back only when the reports have
    // been delivered.
    ASSERT_EQ(observer.reports.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(observer.reports[i].index, i);
        // Only the entry in the middle fails, so c.bmp shows that the run went on after it.
        EXPECT_EQ(observer.reports[i].ok, i != 1);
    }
    EXPECT_TRUE(fs::exists(folder / "out" / "a.png"));
    EXPECT_FALSE(fs::exists(folder / "out" / "b.png"));
    EXPECT_TRUE(fs::exists(folder / "out" / "c.png"));
}

TEST(ConvertAll, StopsAfterTheEntryInHandAndStartsAfreshNextTime)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    CItemList list;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        testsupport::WritePicture(testsupport::PatternImage(4, 4, false), folder / name,
                                  ImageType::Bmp);
        list.AddItem(NewEntry(folder / name, name));
    }
    RecordingObserver observer;
    observer.list = &list;
    // The stop is asked for from within the first report, while b.bmp and c.bmp are still waiting.
    observer.stopAfter = 1;
    list.AddObserver(&observer);

    list.ConvertAll(Prepared(FactorParams(1, folder / "out")));
    // The entries that were held back are not reported as failures; they get no report at all.
    ASSERT_EQ(observer.reports.size(), 1u);
    EXPECT_EQ(observer.reports[0].index, 0);
    EXPECT_TRUE(fs::exists(folder / "out" / "a.png"));
    EXPECT_FALSE(fs::exists(folder / "out" / "b.png"));
    EXPECT_FALSE(fs::exists(folder / "out" / "c.png"));

    observer.reports.clear();
    // Only the observer is reset. The list gets no call to undo its stop, so the new run has to
    // clear that itself.
    observer.stopAfter = -1;
    list.ConvertAll(Prepared(FactorParams(1, folder / "out")));
    EXPECT_EQ(observer.reports.size(), 3u);
    EXPECT_TRUE(fs::exists(folder / "out" / "c.png"));
}

namespace {

// The three files of one name that a run converts to png in their own folder: each picture has
// a width of its own, so the output shows whose picture it holds.
const struct {
    const char* name;
    ImageType type;
    uint32_t width;
} kOneName[] = {
    {"a.jpg", ImageType::Jpeg, 10},
    {"a.png", ImageType::Png, 20},
    {"a.bmp", ImageType::Bmp, 30},
};

// Gives the six orders of three indexes into kOneName.
std::vector<std::vector<int>> AllOrders()
{
    std::vector<int> order = {0, 1, 2};
    std::vector<std::vector<int>> orders;
    // next_permutation goes through every order only from a sorted start, and returns false once
    // it has wrapped round. The loop stores before it steps, so the starting order is included.
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

}  // namespace

// Converting a.jpg, a.png and a.bmp to png beside them, in every order: a.png is converted in
// place and the other two get numbered names, so no picture is lost.
TEST(ConvertAll, NeverReplacesAnotherEntrysSourceInAnyOrder)
{
    for (const std::vector<int>& order : AllOrders()) {
        // A new folder for each order, because the files written by the last one would take the
        // names and change the numbering.
        const auto folder = testsupport::FreshFolder();
        CItemList list;
        std::string orderText;
        for (int i : order) {
            testsupport::WritePicture(testsupport::PatternImage(kOneName[i].width, 4, false),
                                      folder / kOneName[i].name, kOneName[i].type);
            list.AddItem(NewEntry(folder / kOneName[i].name, kOneName[i].name));
            orderText += std::string(kOneName[i].name) + " ";
        }
        SCOPED_TRACE(orderText);
        RecordingObserver observer;
        observer.list = &list;
        list.AddObserver(&observer);
        list.ConvertAll(Prepared(FactorParams(1, folder, "png")));
        ASSERT_EQ(observer.reports.size(), 3u);
        for (const Report& r : observer.reports)
            EXPECT_TRUE(r.ok);
        // Still 20 wide, so a.png was converted from itself and neither of the others was written
        // over it.
        EXPECT_EQ(ReadPicture(folder / "a.png").Width(), 20u);
        std::vector<uint32_t> widths;
        for (const char* name : {"a.png", "a_1.png", "a_2.png"})
            widths.push_back(ReadPicture(folder / name).Width());
        // Which of the other two gets a_1.png depends on the order of the entries, so only the set
        // of widths is checked.
        std::sort(widths.begin(), widths.end());
        EXPECT_EQ(widths, (std::vector<uint32_t>{10, 20, 30}));
        // The sources that were not converted in place have to be unharmed as well.
        EXPECT_EQ(ReadPicture(folder / "a.jpg").Width(), 10u);
        EXPECT_EQ(ReadPicture(folder / "a.bmp").Width(), 30u);
    }
}

// Two entries of one base name from different folders, converted into one folder: both are
// written, the second under a numbered name that the plan tells.
TEST(ConvertAll, GivesEntriesOfOneBaseNameAFileEach)
{
    const auto folder = testsupport::FreshFolder();
    for (const char* sub : {"out", "one", "two"})
        fs::create_directories(folder / sub);
    // The widths of 10 and 20 tell the two pictures apart once both are WebP files in one folder.
    testsupport::WritePicture(testsupport::PatternImage(10, 4, false), folder / "one" / "a.jpg",
                              ImageType::Jpeg);
    testsupport::WritePicture(testsupport::PatternImage(20, 4, false), folder / "two" / "a.png",
                              ImageType::Png);
    CItemList list;
    list.AddItem(NewEntry(folder / "one" / "a.jpg", "a.jpg"));
    list.AddItem(NewEntry(folder / "two" / "a.png", "a.png"));
    RecordingObserver observer;
    observer.list = &list;
    list.AddObserver(&observer);
    list.ConvertAll(Prepared(FactorParams(1, folder / "out", "webp")), 2);
    ASSERT_EQ(observer.reports.size(), 2u);
    // The entry listed first keeps the plain name and the later one is numbered.
    EXPECT_EQ(ReadPicture(folder / "out" / "a.webp").Width(), 10u);
    EXPECT_EQ(ReadPicture(folder / "out" / "a_1.webp").Width(), 20u);
    const std::vector<PlannedOutput>& plan = list.GetConvertPlan();
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_FALSE(plan[0].renamed);
    EXPECT_TRUE(plan[1].renamed);
}

// The window's list plans the outputs the command line plans for the same sources (the other
// half of the table is in the command line's tests).
TEST(ConvertAll, NamesTheOutputsAsTheCommandLineDoes)
{
    for (const testsupport::NamingCase& c : testsupport::NamingCases()) {
        SCOPED_TRACE(c.what);
        const auto folder = testsupport::FreshFolder();
        fs::create_directories(folder / "out");
        CItemList list;
        for (const std::string& source : c.sources) {
            fs::create_directories((folder / source).parent_path());
            // The content is PNG whatever extension the case gives its source. That works because
            // sources are read by content, and it leaves the names as the only thing that varies.
            testsupport::WritePicture(testsupport::PatternImage(6, 4, false), folder / source,
                                      ImageType::Png);
            wxString name = GetFileFullName(wxString::FromUTF8(source));
            // The name goes through the list before the entry is added, so entries with equal file
            // names from different folders are dealt with first. The output is then named after
            // the result.
            list.MakeUniqueName(name);
            list.AddItem(NewEntry(folder / source, name));
        }
        list.ConvertAll(Prepared(FactorParams(1, folder / "out", c.format)));
        const std::vector<PlannedOutput>& plan = list.GetConvertPlan();
        // An ASSERT, because the loop indexes both lists by the plan's size.
        ASSERT_EQ(plan.size(), c.outputs.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].path, (folder / "out" / c.outputs[i]).string());
            EXPECT_TRUE(fs::exists(plan[i].path)) << plan[i].path;
        }
    }
}

// The window's run keeps the sources' dates when asked to.
TEST(ConvertAll, GivesTheOutputsTheirSourcesDatesWhenAsked)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    testsupport::WritePicture(testsupport::PatternImage(6, 4, false), folder / "a.bmp",
                              ImageType::Bmp);
    // 400 days back, so the time of writing the output cannot be mistaken for the source's date.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(folder / "a.bmp", old);
    CItemList list;
    list.AddItem(NewEntry(folder / "a.bmp", "a.bmp"));
    ConvertParams params = FactorParams(1, folder / "out", "png");
    params.m_keepDates = true;
    list.ConvertAll(Prepared(params));
    EXPECT_EQ(fs::last_write_time(folder / "out" / "a.png"), old);
}

// The window's run names outputs by a template, those that need the picture as each is made,
// and reports the entries an existing file makes it skip.
TEST(ConvertAll, NamesByATemplateAndSkipsWhatTheChoiceSays)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    for (const char* name : {"a.bmp", "b.bmp"})
        testsupport::WritePicture(testsupport::PatternImage(8, 6, false), folder / name,
                                  ImageType::Bmp);
    // Both pictures are 8 x 6, so the template gives this very name for each of them and they also
    // clash with one another.
    testsupport::WriteText(folder / "out" / "8x6.png", "an earlier file");
    CItemList list;
    list.AddItem(NewEntry(folder / "a.bmp", "a.bmp"));
    list.AddItem(NewEntry(folder / "b.bmp", "b.bmp"));
    RecordingObserver observer;
    observer.list = &list;
    list.AddObserver(&observer);
    ConvertParams params = FactorParams(1, folder / "out", "png");
    // The template is parsed into the parameters here; the width and height are filled in only
    // when a picture has been read.
    ASSERT_TRUE(static_cast<bool>(ReadNameTemplate("{width}x{height}", params.m_names)));
    params.m_overwrite = Overwrite::Rename;
    list.ConvertAll(Prepared(params), 2);
    ASSERT_EQ(observer.reports.size(), 2u);
    const std::vector<PlannedOutput>& plan = list.GetConvertPlan();
    // The earlier file holds 8x6.png, so the first entry gets _1 and the second _2.
    EXPECT_EQ(plan[0].path, (folder / "out" / "8x6_1.png").string());
    EXPECT_EQ(plan[1].path, (folder / "out" / "8x6_2.png").string());
    // The earlier text has 15 characters, so an unchanged size shows that the file was left alone.
    EXPECT_EQ(testsupport::ReadBytes((folder / "out" / "8x6.png").string()).size(), 15u);

    params.m_overwrite = Overwrite::Never;
    observer.reports.clear();
    list.ConvertAll(Prepared(params));
    ASSERT_EQ(observer.reports.size(), 2u);
    // A skipped entry counts as a success for the observer. Only skipReason in the plan tells it
    // from one that was written.
    EXPECT_TRUE(observer.reports[0].ok);
    EXPECT_NE(list.GetConvertPlan()[0].skipReason, "");
    // The earlier file and the two from the first run; the second run added nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), {}), 3);
}

// A failed entry keeps its reason until the next run; the run's report is the command line's
// report of the same entries, and is never written over a picture of the run.
TEST(ConvertAll, KeepsEachFailuresReasonUntilTheNextRunAndReportsTheRun)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    testsupport::WritePicture(testsupport::PatternImage(8, 8, false), folder / "a.bmp",
                              ImageType::Bmp);
    testsupport::WriteText(folder / "b.bmp", "not a picture");
    testsupport::WritePicture(testsupport::PatternImage(4, 4, false), folder / "c.bmp",
                              ImageType::Bmp);
    CItemList list;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        list.AddItem(NewEntry(folder / name, name));
    RecordingObserver observer;
    observer.list = &list;
    list.AddObserver(&observer);
    list.ConvertAll(Prepared(FactorParams(1, folder / "out")));
    // A copy of the pointers. The entries stay in the list, so the checks after the second run see
    // what that run did to them.
    const std::vector<CItem*> items = list.GetItems();
    EXPECT_EQ(items[0]->m_failure, "");
    EXPECT_EQ(items[1]->m_failure, "image: the content is not a format we read");
    EXPECT_EQ(items[2]->m_failure, "");

    // Each line as the command line writes it, but for the time it took.
    const auto reportLines = [](const fs::path& path) {
        std::vector<std::string> lines;
        const std::vector<uint8_t> bytes = testsupport::ReadBytes(path.string());
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        // Drops everything from the last tab on, which is the column with the time. A line without
        // a tab would be kept whole.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.find_last_of('\t')));
        return lines;
    };
    const fs::path report = folder / "report.tsv";
    ASSERT_TRUE(list.WriteConvertReport(report.string()));
    const std::string out = (folder / "out").string();
    // The columns are source, state, reason and output. A converted entry has an empty reason,
    // hence the two tabs in a row, and a failed one still names the output planned for it.
    EXPECT_EQ(reportLines(report),
              (std::vector<std::string>{
                  (folder / "a.bmp").string() + "\tconverted\t\t" + out + "/a.png",
                  (folder / "b.bmp").string() + "\tfailed\t" + items[1]->m_failure.ToStdString() +
                      "\t" + out + "/b.png",
                  (folder / "c.bmp").string() + "\tconverted\t\t" + out + "/c.png"}));
    // One source and one output of the run, as the report has to refuse both.
    for (const fs::path& picture : {folder / "a.bmp", folder / "out" / "c.png"}) {
        const imaging::Status s = list.WriteConvertReport(picture.string());
        // The expected text ends before the message says what would be replaced, so one check
        // serves the source and the output.
        EXPECT_NE(s.Message().find("the report '" + picture.string() + "' would replace the "),
                  std::string::npos)
            << s.Message();
        EXPECT_TRUE(testsupport::ReadPicture(picture).IsValid());
    }

    // Stopped after the first: the failure of the last run is gone, the rest not converted.
    testsupport::WritePicture(testsupport::PatternImage(4, 4, false), folder / "b.bmp",
                              ImageType::Bmp);
    observer.reports.clear();
    observer.stopAfter = 1;
    list.ConvertAll(Prepared(FactorParams(1, folder / "out")));
    // This entry was not reached, so the empty reason shows that starting a run clears the old
    // failures, not that converting the entry did.
    EXPECT_EQ(items[1]->m_failure, "");
    // The report may replace an earlier report, since that file is not a picture of the run.
    ASSERT_TRUE(list.WriteConvertReport(report.string()));
    const std::vector<std::string> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 3u);
    // The planned output is still listed although the file was not made.
    EXPECT_EQ(lines[1], (folder / "b.bmp").string() + "\tnot converted\t\t" + out + "/b.png");
}

TEST(ConvertAll, WritesEveryOutputOfAnEntryAndReportsTheOneThatFailed)
{
    const auto folder = testsupport::FreshFolder();
    fs::create_directories(folder / "out");
    testsupport::WritePicture(testsupport::PatternImage(8, 8, false), folder / "a.bmp",
                              ImageType::Bmp);
    testsupport::WritePicture(testsupport::PatternImage(4, 4, false), folder / "b.bmp",
                              ImageType::Bmp);
    CItemList list;
    RecordingObserver observer;
    observer.list = &list;
    list.AddObserver(&observer);
    list.AddItem(NewEntry(folder / "a.bmp", "a.bmp"));
    list.AddItem(NewEntry(folder / "b.bmp", "b.bmp"));
    // The second output's folder does not exist: it fails alone, the third is written.
    ConvertParams third = FactorParams(0.5, folder / "out", "jpg");
    (void)ReadNameTemplate("{name}_half", third.m_names);
    // Each element is one output of every entry, in this order; the failure text below counts them
    // from 1.
    const std::vector<PreparedRun> runs = {Prepared(FactorParams(1, folder / "out")),
                                           Prepared(FactorParams(1, folder / "missing", "bmp")),
                                           Prepared(third)};
    list.StartConvert(runs, 2);
    // Delivering comes first and tells whether anything is left, so the wait is entered only while
    // results are still to come. The observer's calls have all been made when the loop ends.
    while (list.DeliverConvertResults())
        list.WaitForConvertResults();
    // One report for each entry, not for each output: two entries with three outputs give two
    // reports.
    ASSERT_EQ(observer.reports.size(), 2u);
    for (const Report& report : observer.reports) {
        // A single failed output is enough to make the whole entry count as failed.
        EXPECT_FALSE(report.ok);
        // The entry is looked up by the report's index, so the check does not depend on the order
        // the reports came in.
        EXPECT_EQ(list.GetItems()[report.index]->m_failure.rfind("output 2: ", 0), 0u)
            << list.GetItems()[report.index]->m_failure;
    }
    EXPECT_EQ(list.GetConvertOutputCount(), 3u);
    // Two entries with two good outputs each; the ones for the absent folder are not counted.
    EXPECT_EQ(list.GetFilesWritten(), 4u);
    EXPECT_TRUE(fs::exists(folder / "out" / "a.png"));
    // The third output comes after the failed one and was still written, under the name its own
    // template gives.
    EXPECT_TRUE(fs::exists(folder / "out" / "b_half.jpg"));
}
