// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures through the conversion in bands: the same files as the whole-picture path, damaged
// files and stops inside the band loop, and what the bands hold.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "core/convert/band_pipeline.h"
#include "core/picture_files.h"
#include "imaging/band.h"
#include "imaging/codecs.h"
#include "imaging/format_registry.h"
#include "support/jpeg_bytes.h"
#include "support/jpeg_preview.h"
#include "support/natural_picture.h"
#include "support/test_data.h"
#include "support/tga_bytes.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A JPEG (or, by its name, PNG, LZW TIFF, BMP or TGA) file of a natural picture with an EXIF
// block (of `orientation`), an XMP packet and a wide-gamut profile, as far as the format keeps
// them; or a binary PNM file of it.
fs::path WriteJpeg(const fs::path& path, uint32_t width, uint32_t height, bool progressive,
                   int orientation)
{
    const imaging::ImageType type = path.extension() == ".png"   ? imaging::ImageType::Png
                                    : path.extension() == ".tif" ? imaging::ImageType::Tiff
                                    : path.extension() == ".ppm" ? imaging::ImageType::Pnm
                                    : path.extension() == ".bmp" ? imaging::ImageType::Bmp
                                    : path.extension() == ".tga" ? imaging::ImageType::Tga
                                                                 : imaging::ImageType::Jpeg;
    imaging::Image picture = testsupport::NaturalPicture(width, height);
    std::vector<uint8_t> exif = testsupport::ExifWithPreview(orientation, {});
    exif.erase(exif.begin(), exif.begin() + 6);  // the block without "Exif\0\0"
    picture.Meta().exif = exif;
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><dc:title>band</dc:title>"
                            "</x:xmpmeta>";
    picture.Meta().xmp.assign(xmp.begin(), xmp.end());
    picture.Meta().iccProfile = ReadAll(testsupport::DataPath("metadata/wide.icc"));
    imaging::EncodeOptions options;
    options.progressive = progressive ? imaging::EncodeOptions::Progressive::Yes
                                      : imaging::EncodeOptions::Progressive::No;
    options.tiffCompression = imaging::EncodeOptions::TiffCompression::Lzw;
    const imaging::Status s = imaging::SaveFile(picture, path.string(), type, options);
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    return path;
}

// The whole-picture path's file: decoded whole, finished, encoded.
std::vector<uint8_t> WholeFile(const fs::path& source, const fs::path& output,
                               const PreparedRun& run)
{
    imaging::Image image;
    imaging::StagedFile staged;
    imaging::Status s = PreparePicture(source.string(), run, image);
    if (s)
        s = StageMadePicture(image, source.string(), output.string(), run, nullptr, staged);
    if (s)
        s = staged.Commit();
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    std::vector<uint8_t> bytes = ReadAll(output);
    fs::remove(output);
    return bytes;
}

std::vector<uint8_t> StreamedFile(const fs::path& source, const fs::path& output,
                                  const PreparedRun& run, BandProbe& probe)
{
    imaging::StagedFile staged;
    imaging::Status s;
    EXPECT_TRUE(
        StageStreamed(source.string(), output.string(), run, nullptr, staged, nullptr, s, &probe));
    if (s)
        s = staged.Commit();
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    std::vector<uint8_t> bytes = ReadAll(output);
    fs::remove(output);
    return bytes;
}

}  // namespace

// Every way through the bands makes the file the whole picture makes, byte for byte: straight
// to a JPEG, PNG, TIFF, BMP, TGA or PNM file (with the colours turned into sRGB and the watermark
// laid band by band), or assembled after the resize for what needs the whole picture.
TEST(BandPipeline, MakesTheSameFilesAsTheWholePicture)
{
    const fs::path folder = testsupport::FreshFolder();
    const fs::path baseline = WriteJpeg(folder / "baseline.jpg", 640, 480, false, 1);
    const fs::path progressive = WriteJpeg(folder / "progressive.jpg", 480, 640, true, 1);
    const fs::path png = WriteJpeg(folder / "picture.png", 500, 333, false, 1);
    const fs::path tiff = WriteJpeg(folder / "picture.tif", 333, 500, false, 1);
    const fs::path pnm = WriteJpeg(folder / "picture.ppm", 421, 311, false, 1);
    // Turned by their EXIF orientation: resized as stored, then turned, always assembled.
    const fs::path turned = WriteJpeg(folder / "turned.jpg", 400, 300, false, 6);
    const fs::path mirrored = WriteJpeg(folder / "mirrored.jpg", 300, 400, true, 7);
    // Stored bottom-up, read band by band from the end of the file.
    const fs::path bmp = WriteJpeg(folder / "picture.bmp", 350, 260, false, 1);
    const fs::path tga = WriteJpeg(folder / "picture.tga", 260, 350, false, 1);
    const struct Case {
        const char* name;
        const char* word;
        void (*set)(ConvertParams&);
        BandRoute route;
    } cases[] = {
        {"half", "jpg", [](ConvertParams& p) { p.m_factor = 0.5; }, BandRoute::Streamed},
        {"same size, personal data out", "jpg",
         [](ConvertParams& p) { p.m_metadata = MetadataChoice::RemovePersonal; },
         BandRoute::Streamed},
        {"enlarged, 4:4:4 progressive", "jpg",
         [](ConvertParams& p) {
             p.m_factor = 1.7;
             p.m_encode.subsampling = imaging::EncodeOptions::Subsampling::S444;
             p.m_encode.progressive = imaging::EncodeOptions::Progressive::Yes;
         },
         BandRoute::Streamed},
        {"fit, no metadata", "jpg",
         [](ConvertParams& p) {
             p.m_size.mode = SizeMode::Fit;
             p.m_size.boxWidth = p.m_size.boxHeight = 301;
             p.m_metadata = MetadataChoice::RemoveAll;
         },
         BandRoute::Streamed},
        {"width x height", "jpg",
         [](ConvertParams& p) {
             p.m_useFactor = false;
             p.m_width = 1000;
             p.m_height = 97;
         },
         BandRoute::Streamed},
        {"png", "png", [](ConvertParams& p) { p.m_factor = 0.5; }, BandRoute::Streamed},
        {"tif", "tif", [](ConvertParams& p) { p.m_factor = 0.5; }, BandRoute::Streamed},
        {"tif, deflate, same size, personal data out", "tif",
         [](ConvertParams& p) {
             p.m_encode.tiffCompression = imaging::EncodeOptions::TiffCompression::Deflate;
             p.m_metadata = MetadataChoice::RemovePersonal;
         },
         BandRoute::Streamed},
        {"tif, jpeg at 40, enlarged, text watermark", "tif",
         [](ConvertParams& p) {
             p.m_factor = 1.3;
             p.m_encode.tiffCompression = imaging::EncodeOptions::TiffCompression::Jpeg;
             p.m_encode.quality = 40;
             p.m_watermark = "{width}";
             p.m_mark.tile = MarkTile::Straight;
         },
         BandRoute::Streamed},
        {"tif, lzw, sRGB, no metadata", "tif",
         [](ConvertParams& p) {
             p.m_factor = 0.7;
             p.m_encode.tiffCompression = imaging::EncodeOptions::TiffCompression::Lzw;
             p.m_toSrgb = true;
             p.m_metadata = MetadataChoice::RemoveAll;
         },
         BandRoute::Streamed},
        {"tif, smart fill", "tif",
         [](ConvertParams& p) {
             p.m_size.mode = SizeMode::Fill;
             p.m_size.boxWidth = 200;
             p.m_size.boxHeight = 120;
             p.m_size.crop = CropAnchor::Smart;
         },
         BandRoute::Assembled},
        {"pad", "jpg",
         [](ConvertParams& p) {
             p.m_size.mode = SizeMode::Pad;
             p.m_size.boxWidth = p.m_size.boxHeight = 400;
         },
         BandRoute::Assembled},
        {"sRGB", "jpg",
         [](ConvertParams& p) {
             p.m_factor = 0.5;
             p.m_toSrgb = true;
         },
         BandRoute::Streamed},
        {"bmp, no profile", "bmp", [](ConvertParams& p) { p.m_factor = 0.3; }, BandRoute::Streamed},
        // The colours turned into sRGB for a format without a profile come after the watermark.
        {"bmp, text watermark", "bmp",
         [](ConvertParams& p) {
             p.m_watermark = "mark";
             p.m_align = ALIGN_BOTTOM_RIGHT;
         },
         BandRoute::Streamed},
        {"tga", "tga", [](ConvertParams& p) { p.m_factor = 0.61; }, BandRoute::Streamed},
        {"pnm, image watermark", "pnm",
         [](ConvertParams& p) {
             p.m_textWatermark = false;
             p.m_watermark = testsupport::DataPath("watermark/logo.png");
             p.m_align = ALIGN_TOP;
         },
         BandRoute::Streamed},
        {"file size", "jpg", [](ConvertParams& p) { p.m_maxBytes = 20000; }, BandRoute::Assembled},
        {"text watermark", "jpg",
         [](ConvertParams& p) {
             p.m_factor = 0.5;
             p.m_watermark = "{name} {width}";
             p.m_align = ALIGN_BOTTOM_RIGHT;
             p.m_mark.tile = MarkTile::Diagonal;
         },
         BandRoute::Streamed},
        {"image watermark", "png",
         [](ConvertParams& p) {
             p.m_factor = 0.8;
             p.m_textWatermark = false;
             p.m_watermark = testsupport::DataPath("watermark/logo.png");
             p.m_align = ALIGN_CENTER;
             p.m_mark.opacity = 40;
             p.m_mark.widthPercent = 15;
             p.m_mark.tile = MarkTile::Straight;
         },
         BandRoute::Streamed},
        {"text watermark, sRGB, padded", "jpg",
         [](ConvertParams& p) {
             p.m_size.mode = SizeMode::Pad;
             p.m_size.boxWidth = p.m_size.boxHeight = 300;
             p.m_toSrgb = true;
             p.m_watermark = "mark";
             p.m_align = ALIGN_BOTTOM;
         },
         BandRoute::Assembled},
    };
    for (const fs::path& source :
         {baseline, progressive, png, tiff, pnm, turned, mirrored, bmp, tga}) {
        const bool isTurned = source == turned || source == mirrored;
        for (const Case& c : cases) {
            SCOPED_TRACE(source.filename().string() + ": " + c.name);
            ConvertParams params;
            params.m_format = imaging::FindOutputFormat(c.word);
            c.set(params);
            PreparedRun run;
            ASSERT_TRUE(static_cast<bool>(PrepareRun(params, run)));
            const fs::path output = folder / (std::string("out.") + c.word);
            const std::vector<uint8_t> whole = WholeFile(source, output, run);
            BandProbe probe;
            const std::vector<uint8_t> streamed = StreamedFile(source, output, run, probe);
            EXPECT_EQ(probe.route, isTurned ? BandRoute::Assembled : c.route);
            EXPECT_FALSE(whole.empty());
            EXPECT_TRUE(whole == streamed);
        }
    }
}

// What cannot stream is left to the whole picture, untouched: a picture with alpha, and what is
// not a picture.
TEST(BandPipeline, LeavesPicturesWithAlphaAndOtherFilesToTheWholePicture)
{
    const fs::path folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::NaturalPicture(64, 48, true), folder / "alpha.png",
                              imaging::ImageType::Png);
    testsupport::WriteText(folder / "text.jpg", "not a picture");
    for (const imaging::ImageType type : {imaging::ImageType::Bmp, imaging::ImageType::Tga})
        testsupport::WritePicture(testsupport::NaturalPicture(64, 48, true),
                                  folder / (std::string("alpha.") + imaging::FormatWord(type)),
                                  type);
    // RLE data stored bottom-up: its first row comes last.
    ASSERT_TRUE(
        testsupport::WriteBytes(folder / "rle.tga", testsupport::TgaBytes(64, 48, 10).Bytes()));
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("jpg");
    for (const char* name :
         {"alpha.png", "alpha.bmp", "alpha.tga", "rle.tga", "text.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        imaging::StagedFile staged;
        imaging::Status s;
        BandProbe probe;
        probe.route = BandRoute::Streamed;
        EXPECT_FALSE(StageStreamed((folder / name).string(), (folder / "out.jpg").string(), run,
                                   nullptr, staged, nullptr, s, &probe));
        EXPECT_EQ(probe.route, BandRoute::Whole);
        EXPECT_FALSE(staged.IsStaged());
    }
}

// A file cut inside a band, and a stop raised while the bands flow, fail with their reason; no
// file is left beside the output, and the output that was there stays as it was.
TEST(BandPipeline, ACutFileOrAStopInsideTheBandsLeavesTheOldFile)
{
    const fs::path folder = testsupport::FreshFolder();
    const fs::path whole = WriteJpeg(folder / "whole.jpg", 800, 600, false, 1);
    WriteJpeg(folder / "whole.png", 800, 600, false, 1);
    WriteJpeg(folder / "whole.bmp", 800, 600, false, 1);
    WriteJpeg(folder / "whole.tga", 800, 600, false, 1);
    const fs::path output = folder / "out.jpg";
    testsupport::WriteText(output, "the old file");
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("jpg");
    run.params.m_factor = 0.5;
    imaging::StagedFile staged;
    imaging::Status s;
    const struct {
        std::string name;
        std::string reason;  // what the failure says
    } cuts[] = {{"whole.jpg", "jpeg: data ends early, in row "},
                {"whole.png", "png: data ends early, in row "},
                // Uncompressed rows: the whole decoder's reason, before the first row.
                {"whole.bmp", "bmp: pixel data needs "},
                {"whole.tga", "tga: pixel data of "}};
    for (const auto& [name, reason] : cuts) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadAll(folder / name);
        bytes.resize(bytes.size() * 2 / 3);
        const fs::path cut = folder / ("cut-" + name);
        ASSERT_TRUE(testsupport::WriteBytes(cut, bytes));
        ASSERT_TRUE(StageStreamed(cut.string(), output.string(), run, nullptr, staged, nullptr, s));
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Truncated);
        EXPECT_NE(s.Message().find(reason), std::string::npos) << s.Message();
        fs::remove(cut);
    }

    // Raised once some bands are out: the next band sees it.
    EXPECT_FALSE(staged.IsStaged());
    std::atomic<bool> stop{false};
    BandProbe probe;
    uint32_t written = 0;
    probe.onBand = [&](uint32_t rows) {
        written = rows;
        if (rows >= 64)
            stop = true;
    };
    ASSERT_TRUE(
        StageStreamed(whole.string(), output.string(), run, &stop, staged, nullptr, s, &probe));
    EXPECT_EQ(s.Code(), imaging::ErrorCode::Cancelled) << s.Message();
    EXPECT_EQ(written, 64u);
    EXPECT_FALSE(staged.IsStaged());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 5);  // the sources, the old file
    EXPECT_EQ(ReadAll(output),
              std::vector<uint8_t>({'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'}));
}

// A 6000 x 4000 photograph to half its size holds its file's bytes and a few rows: a few
// megabytes counted by the stages, where the whole picture holds 72 MB of source and 18 of
// output besides the file.
TEST(BandPipeline, AHalvedPhotographHoldsRowsNotThePicture)
{
    const fs::path folder = testsupport::FreshFolder();
    const uint32_t width = 6000, height = 4000;
    const std::vector<uint8_t> jpeg =
        testsupport::CompressWithLibjpeg(width, height, [](uint32_t y, uint8_t* row) {
            for (uint32_t x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(x * 7 + y);
                row[3 * x + 1] = uint8_t(y * 3);
                row[3 * x + 2] = uint8_t((x ^ y) & 0xff);
            }
        });
    ASSERT_TRUE(testsupport::WriteBytes(folder / "big.jpg", jpeg));
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("jpg");
    run.params.m_factor = 0.5;
    BandProbe probe;
    const imaging::HeldBytes& held = probe.held;
    imaging::StagedFile staged;
    imaging::Status s;
    ASSERT_TRUE(StageStreamed((folder / "big.jpg").string(), (folder / "out.jpg").string(), run,
                              nullptr, staged, nullptr, s, &probe));
    ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
    EXPECT_EQ(probe.route, BandRoute::Streamed);
    EXPECT_EQ(held.Now(), 0u);
    EXPECT_GT(held.Peak(), uint64_t{width} * 3 * imaging::BandReach(height, height / 2));
    EXPECT_LT(held.Peak(), jpeg.size() + (uint64_t{4} << 20));  // the file's bytes and rows
    ASSERT_TRUE(static_cast<bool>(staged.Commit()));
    const imaging::Image out = testsupport::ReadPicture(folder / "out.jpg");
    EXPECT_EQ(out.Width(), width / 2);
    EXPECT_EQ(out.Height(), height / 2);
}

// A file left to the whole picture is expected to hold its bytes, its picture and the resized
// one, its size read from its header: a BMP or TGA file's too, however well it compresses.
TEST(BandPipeline, ExpectsWhatAWholeBmpOrTgaPictureHoldsFromItsHeader)
{
    const fs::path folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::NaturalPicture(300, 200, true), folder / "alpha.bmp",
                              imaging::ImageType::Bmp);
    ASSERT_TRUE(
        testsupport::WriteBytes(folder / "rle.tga", testsupport::TgaBytes(300, 200, 10).Bytes()));
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("png");
    const struct {
        const char* name;
        uint64_t decoded;
    } cases[] = {{"alpha.bmp", 300 * 200 * 4}, {"rle.tga", 300 * 200 * 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        EXPECT_EQ(ExpectedMemory(path.string(), run),
                  fs::file_size(path) + c.decoded + uint64_t{300} * 200 * 4);
    }
}

// A photograph at its full size into each encoder that takes rows holds its file's bytes and a
// band or strip: a few hundred kilobytes counted by the stages besides the file, where the
// picture is 18 MB. A stop raised while the bands flow leaves the old file as it was.
TEST(BandPipeline, EachRowEncoderHoldsABandAndAStopLeavesTheOldFile)
{
    const fs::path folder = testsupport::FreshFolder();
    const uint32_t width = 3000, height = 2000;
    const std::vector<uint8_t> jpeg =
        testsupport::CompressWithLibjpeg(width, height, [](uint32_t y, uint8_t* row) {
            for (uint32_t x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(x * 5 + y);
                row[3 * x + 1] = uint8_t(y * 3 + (x >> 4));
                row[3 * x + 2] = uint8_t((x ^ y) & 0xff);
            }
        });
    const fs::path source = folder / "big.jpg";
    ASSERT_TRUE(testsupport::WriteBytes(source, jpeg));
    using Compression = imaging::EncodeOptions::TiffCompression;
    const struct {
        const char* word;
        Compression compression;
    } outputs[] = {{"tif", Compression::None},
                   {"tif", Compression::Deflate},
                   {"bmp", Compression::None},
                   {"tga", Compression::None},
                   {"pnm", Compression::None}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(std::string(o.word) + " " + std::to_string(int(o.compression)));
        PreparedRun run;
        run.params.m_format = imaging::FindOutputFormat(o.word);
        run.params.m_encode.tiffCompression = o.compression;
        const fs::path output = folder / (std::string("out.") + o.word);
        BandProbe probe;
        imaging::StagedFile staged;
        imaging::Status s;
        ASSERT_TRUE(StageStreamed(source.string(), output.string(), run, nullptr, staged, nullptr,
                                  s, &probe));
        ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
        EXPECT_EQ(probe.route, BandRoute::Streamed);
        EXPECT_EQ(probe.held.Now(), 0u);
        EXPECT_LT(probe.held.Peak(), jpeg.size() + (uint64_t{1} << 20));
        ASSERT_TRUE(static_cast<bool>(staged.Commit()));
        const imaging::Image out = testsupport::ReadPicture(output);
        EXPECT_EQ(out.Width(), width);
        EXPECT_EQ(out.Height(), height);

        testsupport::WriteText(output, "the old file");
        std::atomic<bool> stop{false};
        BandProbe stopped;
        stopped.onBand = [&](uint32_t rows) { stop = rows >= 320; };
        ASSERT_TRUE(StageStreamed(source.string(), output.string(), run, &stop, staged, nullptr, s,
                                  &stopped));
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Cancelled) << s.Message();
        EXPECT_FALSE(staged.IsStaged());
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}),
                  2);  // the source, the old file
        EXPECT_EQ(ReadAll(output), std::vector<uint8_t>({'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ',
                                                         'f', 'i', 'l', 'e'}));
        fs::remove(output);
    }
}

// A PNM file read whole is expected to hold its decoded picture, read from its header, however
// few bytes its samples take so far.
TEST(BandPipeline, ExpectsAWholePnmPictureFromItsHeader)
{
    const fs::path folder = testsupport::FreshFolder();
    PreparedRun run;
    run.params.m_format = imaging::FindOutputFormat("jpg");
    const struct {
        const char* name;
        const char* bytes;
        uint64_t picture;
    } cases[] = {
        {"plain.ppm", "P3\n4000 3000\n255\n1 2 3\n", uint64_t{4000} * 3000 * 3},
        {"alpha.pam", "P7\nWIDTH 3000\nHEIGHT 2000\nDEPTH 4\nMAXVAL 255\nENDHDR\nabcd",
         uint64_t{3000} * 2000 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteText(folder / c.name, c.bytes);
        EXPECT_GT(ExpectedMemory((folder / c.name).string(), run), c.picture);
    }
}
