// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF files read by bands from their descriptor, as the large ones are: the same answers as
// when they are read into memory, and a file cut by another program while it is read.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/byte_reader.h"
#include "imaging/codecs.h"
#include "imaging/exif_block.h"
#include "imaging/image_io.h"
#include "support/dng_file.h"
#include "support/natural_picture.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace fs = std::filesystem;

namespace {

// Every file is read from its descriptor while it lives.
class FromTheDescriptor {
public:
    FromTheDescriptor() : m_was(imaging::SetTiffReadWholeBytes(0)) {}
    ~FromTheDescriptor() { imaging::SetTiffReadWholeBytes(m_was); }

private:
    uint64_t m_was;
};

struct Reading {
    bool opened = false;
    imaging::BandInfo info;
    imaging::Image image;
    imaging::Status status;
};

Reading ReadBands(const fs::path& path)
{
    Reading r;
    std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(path.string(), {});
    r.opened = bands != nullptr;
    if (bands) {
        r.info = bands->Info();
        r.status = imaging::AssembleBands(*bands, r.image, nullptr);
    }
    return r;
}

}  // namespace

// Every TIFF file of the conformance suite, one of ours with EXIF, XMP and a profile, and a
// raw file built on TIFF's structure: taken or left alike, the same pixels, metadata and
// failures.
TEST(TiffBands, ReadFromTheDescriptorAsFromMemory)
{
    const fs::path folder = testsupport::MakeFolderForTest("tiff-");
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::directory_iterator(testsupport::DataPath("conformance/pillow/tiff")))
        files.push_back(entry.path());
    imaging::Image picture = testsupport::NaturalPicture(300, 200);
    imaging::Image photo;
    ASSERT_TRUE(static_cast<bool>(imaging::LoadFile(
        testsupport::DataPath("metadata/photo-exif.jpg"), imaging::ImageType::Jpeg, {}, photo)));
    picture.Meta().exif = photo.Meta().exif;
    ASSERT_FALSE(picture.Meta().exif.empty());
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    picture.Meta().xmp.assign(xmp.begin(), xmp.end());
    picture.Meta().iccProfile = testsupport::ReadBytes(testsupport::DataPath("metadata/wide.icc"));
    imaging::EncodeOptions lzw;
    lzw.tiffCompression = imaging::EncodeOptions::TiffCompression::Lzw;
    files.push_back(folder / "ours.tif");
    ASSERT_TRUE(static_cast<bool>(
        imaging::SaveFile(picture, files.back().string(), imaging::ImageType::Tiff, lzw)));
    testsupport::DngSpec dng;
    dng.picture = &picture;
    files.push_back(folder / "raw.tif");
    ASSERT_TRUE(testsupport::WriteBytes(files.back(), testsupport::MakeDng(dng)));

    int opened = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Reading memory = ReadBands(path);
        Reading descriptor;
        {
            FromTheDescriptor fromTheDescriptor;
            descriptor = ReadBands(path);
        }
        ASSERT_EQ(descriptor.opened, memory.opened);
        if (!memory.opened)
            continue;
        ++opened;
        EXPECT_EQ(descriptor.info.orientation, memory.info.orientation);
        EXPECT_EQ(descriptor.info.meta.exif, memory.info.meta.exif);
        EXPECT_EQ(descriptor.info.meta.xmp, memory.info.meta.xmp);
        EXPECT_EQ(descriptor.info.meta.iccProfile, memory.info.meta.iccProfile);
        EXPECT_EQ(descriptor.status.Code(), memory.status.Code()) << descriptor.status.Message();
        if (!memory.status)
            continue;
        ASSERT_EQ(descriptor.image.Height(), memory.image.Height());
        EXPECT_EQ(0, std::memcmp(descriptor.image.Pixels(), memory.image.Pixels(),
                                 memory.image.RowBytes() * memory.image.Height()));
    }
    EXPECT_GT(opened, 20);
    EXPECT_FALSE(ReadBands(folder / "ours.tif").info.meta.exif.empty());
}

// A file that another program cuts between the first band and the next fails with the reason,
// and no row comes after the failure: nothing is mapped that could fault.
TEST(TiffBands, AFileCutWhileItIsReadFailsWithAReason)
{
    const fs::path folder = testsupport::MakeFolderForTest("tiff-");
    const fs::path path = folder / "cut.tif";
    const uint32_t width = 1000, height = 600;
    ASSERT_TRUE(static_cast<bool>(imaging::SaveFile(testsupport::NaturalPicture(width, height),
                                                    path.string(), imaging::ImageType::Tiff, {})));
    FromTheDescriptor fromTheDescriptor;
    std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(path.string(), {});
    ASSERT_NE(bands, nullptr);
    std::vector<uint8_t> rows(size_t{width} * 3 * imaging::kBandRows);
    std::vector<uint8_t*> pointers;
    for (uint32_t i = 0; i < imaging::kBandRows; ++i)
        pointers.push_back(rows.data() + size_t{i} * width * 3);
    ASSERT_TRUE(static_cast<bool>(bands->ReadRows(imaging::kBandRows, pointers.data(), nullptr)));
    fs::resize_file(path, fs::file_size(path) / 2);
    imaging::Status s;
    while (s && bands->RowsRead() < height)
        s = bands->ReadRows(imaging::kBandRows, pointers.data(), nullptr);
    EXPECT_EQ(s.Code(), imaging::ErrorCode::Truncated);
    EXPECT_EQ(s.Message().rfind("tiff: the file was cut short while it was read (", 0), 0u)
        << s.Message();
    EXPECT_LT(bands->RowsRead(), height / 2 + imaging::kBandRows);
    const uint32_t rowsRead = bands->RowsRead();
    EXPECT_FALSE(bands->ReadRows(imaging::kBandRows, pointers.data(), nullptr));
    EXPECT_EQ(bands->RowsRead(), rowsRead);
}

// The EXIF block of a TIFF file is made of the parts of it that are read, wherever they lie, as
// it is made of the whole file: a photograph's block with its maker's notes, at the start of a
// file of ours, and those of the conformance files.
TEST(TiffBands, MakeTheExifBlockOfTheFilesPartsAlone)
{
    const fs::path folder = testsupport::MakeFolderForTest("tiff-");
    std::vector<std::vector<uint8_t>> files;
    for (const auto& entry :
         fs::directory_iterator(testsupport::DataPath("conformance/pillow/tiff")))
        files.push_back(testsupport::ReadBytes(entry.path().string()));
    imaging::Image photo;
    ASSERT_TRUE(static_cast<bool>(imaging::LoadFile(
        testsupport::DataPath("metadata/photo-exif.jpg"), imaging::ImageType::Jpeg, {}, photo)));
    const fs::path ours = folder / "photo.tif";
    ASSERT_TRUE(
        static_cast<bool>(imaging::SaveFile(photo, ours.string(), imaging::ImageType::Tiff, {})));
    files.push_back(testsupport::ReadBytes(ours.string()));
    const auto firstDirectory = [](const std::vector<uint8_t>& file) {
        return file[0] == 'M' ? imaging::LoadU32BE(file.data() + 4)
                              : imaging::LoadU32LE(file.data() + 4);
    };
    for (const std::vector<uint8_t>& file : files) {
        if (file.size() < 8)
            continue;
        const uint32_t ifd = firstDirectory(file);
        const std::vector<uint8_t> whole = imaging::ExifBlockOfTiff(file.data(), file.size(), ifd);
        std::vector<uint8_t> parts(file.size());
        uint64_t read = 0;
        const bool ok = imaging::ReadTiffExifParts(
            [&](uint64_t offset, uint8_t* dst, size_t n) {
                if (offset > file.size() || n > file.size() - offset)
                    return false;
                std::memcpy(dst, file.data() + offset, n);
                read += n;
                return true;
            },
            parts.data(), parts.size(), ifd);
        EXPECT_TRUE(ok || whole.empty());
        EXPECT_EQ(imaging::ExifBlockOfTiff(parts.data(), parts.size(), ifd), whole);
        EXPECT_LT(read, uint64_t{4} << 20);
    }
    const std::vector<uint8_t>& mine = files.back();
    EXPECT_FALSE(imaging::ExifBlockOfTiff(mine.data(), mine.size(), firstDirectory(mine)).empty());
}
