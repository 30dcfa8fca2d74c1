// SPDX-License-Identifier: GPL-3.0-or-later
// Format recognition and the safe file writes of the imaging layer.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "imaging/byte_reader.h"
#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace {

using imaging::ImageType;

// Runs a table of leading bytes through DetectType, covering both TIFF byte orders and both JPEG
// 2000 forms; text without a signature and empty input must both give None.
TEST(DetectType, RecognisesEachSignature)
{
    const struct {
        const char* what;
        // Entries with zero bytes inside are built with an explicit length, since a plain literal
        // would end at the first zero: "II*\0rest" would shrink from 8 bytes to 3 and lose part of
        // its signature.
        std::string bytes;
        ImageType expected;
    } cases[] = {
        {"png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", ImageType::Png},
        {"jpeg", "\xff\xd8\xff\xe0 rest", ImageType::Jpeg},
        {"tiff intel", std::string("II*\0rest", 8), ImageType::Tiff},
        {"tiff motorola", std::string("MM\0*rest", 8), ImageType::Tiff},
        {"jp2", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12), ImageType::Jp2},
        {"j2k", "\xff\x4f\xff\x51rest", ImageType::J2k},
        {"bmp", "BM" + std::string(40, '\0'), ImageType::Bmp},
        {"pnm", "P6\n3 2\n255\n", ImageType::Pnm},
        {"text", "hello world", ImageType::None},
        {"empty", "", ImageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            imaging::DetectType(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
            c.expected);
    }
}

TEST(LoadFile, ReportsAMissingFileAsIo)
{
    imaging::Image image;
    EXPECT_STATUS(imaging::LoadFile("/nonexistent/x.png", ImageType::None, {}, image),
                  imaging::ErrorCode::Io, "image: cannot open");
    EXPECT_FALSE(image.IsValid());
}

TEST(LoadFile, RefusesAFolderAndUnknownContent)
{
    imaging::Image image;
    // A folder counts as an Io failure, while a file that can be read but matches no format gives
    // Unsupported below.
    EXPECT_STATUS(
        imaging::LoadFile(testsupport::DataPath("conformance"), ImageType::None, {}, image),
        imaging::ErrorCode::Io, "image: ");
    // The name ends in .jpg but the content is plain text, so the extension alone must not get it
    // taken for a JPEG.
    const std::string text = testing::TempDir() + "not_an_image.jpg";
    ASSERT_TRUE(testsupport::WriteBytes(text, "just some words"));
    EXPECT_STATUS(imaging::LoadFile(text, ImageType::None, {}, image),
                  imaging::ErrorCode::Unsupported, "image: ");
    EXPECT_FALSE(image.IsValid());
}

// Each of them would block a plain open or read for ever, or return endless bytes; the test's
// time limit is what catches a hang.
TEST(LoadFile, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    // mkfifo fails if the path already exists, so the pipe needs a folder without leftovers from
    // an earlier run.
    const std::filesystem::path folder = testsupport::MakeFreshFolder("load_special");
    const std::string fifo = (folder / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string path;
        const char* kind;
    } cases[] = {
        {"named pipe without a writer", fifo, "a named pipe"},
        {"character device", "/dev/zero", "a device"},
        {"folder", folder.string(), "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::Image image;
        const imaging::Status s = imaging::LoadFile(c.path, ImageType::None, {}, image);
        // The message has to name both the path and what was found there: for /dev/zero it holds
        // "image: '/dev/zero' is " and, checked on the next line, "a device".
        EXPECT_STATUS(s, imaging::ErrorCode::Io, "image: '" + c.path + "' is ");
        EXPECT_NE(s.Message().find(c.kind), std::string::npos) << s.Message();
        EXPECT_FALSE(image.IsValid());
    }
}

// Provokes two failures over an existing file, first with a picture that was never allocated, then
// with a good picture but no format, and afterwards checks the file's bytes and the folder's
// content.
TEST(SaveFile, FailureLeavesTheExistingFileAndNoTemporary)
{
    const std::filesystem::path folder = testsupport::MakeFreshFolder("save_failure");
    const std::string target = (folder / "keep.bin").string();
    ASSERT_TRUE(testsupport::WriteBytes(target, "precious"));

    imaging::Image empty;
    EXPECT_FALSE(imaging::SaveFile(empty, target, ImageType::Png, {}));
    EXPECT_FALSE(
        imaging::SaveFile(testsupport::PatternImage(4, 4, false), target, ImageType::None, {}));
    EXPECT_EQ(testsupport::ReadBytes(target),
              std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    // The iterator skips the dot entries, so 1 means keep.bin alone; a temporary file left behind
    // would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// The error names the folder rather than the full path, and starts with the word of the chosen
// format.
TEST(SaveFile, ReportsAMissingFolder)
{
    EXPECT_STATUS(imaging::SaveFile(testsupport::PatternImage(4, 4, false),
                                    "/nonexistent/folder/out.png", ImageType::Png, {}),
                  imaging::ErrorCode::Io, "png: cannot create a file in '/nonexistent/folder'");
}

}  // namespace

namespace {

// A decode whose caller has given up stops at its next row and leaves no picture; the codecs
// that can take long (JPEG, PNG rows, TIFF strips) look for themselves, the rest are stopped
// before they start.
TEST(LoadMemory, ACancelledDecodeGivesUpWithoutAPicture)
{
    const imaging::Image pattern = testsupport::PatternImage(64, 48, false);
    // Already set before any decoding starts, so the outcome depends on neither a second thread
    // nor timing. The options hold only its address, so it must outlive every decode below.
    const std::atomic<bool> cancelled{true};
    imaging::DecodeOptions options;
    options.cancel = &cancelled;
    using Decoder =
        imaging::Status (*)(imaging::ByteReader&, const imaging::DecodeOptions&, imaging::Image&);
    const struct {
        ImageType type;
        Decoder decode;
    } cases[] = {
        {ImageType::Png, imaging::DecodePng},
        {ImageType::Tiff, imaging::DecodeTiff},
        {ImageType::Jpeg, imaging::DecodeJpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(imaging::FormatWord(c.type));
        imaging::MemoryWriter writer;
        // Encoding a complete, well-formed file first means that Cancelled can come only from the
        // flag, not from damaged input.
        ASSERT_TRUE(imaging::Encode(pattern, c.type, {}, writer));
        imaging::Image out;
        imaging::Status s = imaging::LoadMemory(writer.Bytes().data(), writer.Bytes().size(),
                                                ImageType::None, options, out);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Cancelled);
        EXPECT_FALSE(out.IsValid());
        imaging::ByteReader in(writer.Bytes().data(), writer.Bytes().size());
        // LoadMemory may give up before it reaches a decoder, so its result alone would not show
        // that the decoder looks at the flag. Calling the decoder directly, with the same options
        // and bytes, does.
        s = c.decode(in, options, out);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Cancelled) << s.Message();
        EXPECT_FALSE(out.IsValid());
    }
}

}  // namespace
