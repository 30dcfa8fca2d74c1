// SPDX-License-Identifier: GPL-3.0-or-later
// Every encoder against an output that fills up part way: through a sink that refuses bytes past
// a capacity, and through real files under a file size limit with an existing target.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/refusing_writer.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using imaging::ErrorCode;
using imaging::ImageType;

namespace {

// Encodes one fixed picture in each format of the table and starves the output of space at many
// points, to check that the failure is reported and does no damage. EncodedSize measures the full
// output in memory, and CutPoints turns that size into capacities that all fall short of it. One
// test feeds them to a FullDiskWriter and checks code and message; the other uses them as file
// size limits around SaveFile and looks at what is left in the folder. Both end with exactly the
// full size, which must succeed, so an encoder has to give the same size on every run.
const struct {
    ImageType type;
    const char* label;  // the output word
    const char* word;   // what its messages start with
} kEncoders[] = {
    {ImageType::Bmp, "bmp", "bmp"},      {ImageType::Jpeg, "jpg", "jpeg"},
    {ImageType::Png, "png", "png"},      {ImageType::Tiff, "tif", "tiff"},
    {ImageType::Tga, "tga", "tga"},      {ImageType::Pcx, "pcx", "pcx"},
    {ImageType::Jp2, "jp2", "jpeg2000"}, {ImageType::J2k, "j2k", "jpeg2000"},
    {ImageType::Pnm, "pnm", "pnm"},
};

// A picture with alpha, so that the encoders that keep it take their four-channel road.
const imaging::Image& Picture()
{
    static const imaging::Image picture = testsupport::PatternImage(67, 45, true);
    return picture;
}

uint64_t EncodedSize(ImageType type)
{
    imaging::MemoryWriter whole;
    const imaging::Status s = imaging::Encode(Picture(), type, {}, whole);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    return whole.Size();
}

// Capacities from 0 to one byte short of the whole file: about 60 steps, and the last byte.
std::vector<uint64_t> CutPoints(uint64_t size)
{
    std::vector<uint64_t> cuts;
    // A 600-byte file gets step 10 and cuts 0 to 590, and 599 is added below. Under 60 bytes the
    // quotient is 0, and the loop would never end without the minimum of 1.
    const uint64_t step = std::max<uint64_t>(1, size / 60);
    for (uint64_t n = 0; n < size; n += step)
        cuts.push_back(n);
    if (size > 0 && cuts.back() != size - 1)
        cuts.push_back(size - 1);
    return cuts;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(EncoderFaults, EveryEncoderReportsEveryRefusedWriteWithTheSystemsReason)
{
    const std::string reason = std::strerror(ENOSPC);
    for (const auto& e : kEncoders) {
        SCOPED_TRACE(e.label);
        const uint64_t size = EncodedSize(e.type);
        // With size 0 there would be no cut points and the loop would pass without testing
        // anything.
        ASSERT_GT(size, 0u);
        int injected = 0;
        for (const uint64_t capacity : CutPoints(size)) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + " of " + std::to_string(size));
            testsupport::FullDiskWriter full(capacity, ENOSPC);
            const imaging::Status s = imaging::Encode(Picture(), e.type, {}, full);
            // Proves that the fault took place; a capacity that was never reached would say
            // nothing about error handling.
            ASSERT_TRUE(full.Refused());
            ++injected;
            EXPECT_FALSE(static_cast<bool>(s));
            EXPECT_EQ(s.Code(), ErrorCode::Io) << s.Message();
            // rfind from position 0 matches at the start or nowhere, so the message has to begin
            // with, say, "tiff: ".
            EXPECT_EQ(s.Message().rfind(std::string(e.word) + ": ", 0), 0u) << s.Message();
            EXPECT_TRUE(Contains(s.Message(), reason)) << s.Message();
        }
        testsupport::FullDiskWriter roomy(size, ENOSPC);
        EXPECT_TRUE(static_cast<bool>(imaging::Encode(Picture(), e.type, {}, roomy)));
        std::cout << "[ figures  ] " << e.label << " " << size << " bytes: " << injected
                  << " refused writes injected\n";
    }
}

// A sink that takes bytes in order only: it refuses to move anywhere but where it is.
class InOrderWriter final : public imaging::ByteWriter {
public:
    bool Write(const void* src, size_t n) override { return m_bytes.Write(src, n); }
    bool Seek(uint64_t pos) override { return pos == m_bytes.Tell(); }
    uint64_t Tell() const override { return m_bytes.Tell(); }
    uint64_t Size() const override { return m_bytes.Size(); }
    size_t Read(void*, size_t) override { return 0; }

private:
    imaging::MemoryWriter m_bytes;
};

// An opaque picture's bands into the encoder of `type` that takes rows, as the conversion
// hands them; the first failure ends it, and a later call fails as well.
imaging::Status StreamInto(ImageType type, const imaging::EncodeOptions& options,
                           imaging::ByteWriter& out)
{
    static const imaging::Image picture = testsupport::PatternImage(67, 45, false);
    std::unique_ptr<imaging::BandSink> sink = imaging::MakeBandSink(type, options, out);
    EXPECT_TRUE(sink);
    const imaging::Status s = imaging::WriteThroughSink(picture, *sink);
    if (!s) {
        EXPECT_FALSE(static_cast<bool>(sink->Finish()));
    }
    return s;
}

// The encoders that take rows fail as the whole ones do on a full disk, anywhere in the file,
// and the bottom-up ones say so on an output that cannot seek.
TEST(EncoderFaults, EveryRowEncoderReportsAFullDiskAndAnOutputThatCannotSeek)
{
    using Compression = imaging::EncodeOptions::TiffCompression;
    const struct {
        ImageType type;
        Compression compression;
        const char* label;
        const char* word;  // what its messages start with
        bool needsSeek;    // fails on an output that only takes bytes in order
    } sinks[] = {
        {ImageType::Tiff, Compression::None, "tiff", "tiff", true},
        {ImageType::Tiff, Compression::Lzw, "tiff lzw", "tiff", true},
        {ImageType::Tiff, Compression::Jpeg, "tiff jpeg", "tiff", true},
        {ImageType::Bmp, Compression::None, "bmp", "bmp", true},
        {ImageType::Tga, Compression::None, "tga", "tga", true},
        {ImageType::Pnm, Compression::None, "pnm", "pnm", false},
    };
    const std::string reason = std::strerror(ENOSPC);
    for (const auto& k : sinks) {
        SCOPED_TRACE(k.label);
        const std::string word = k.word;
        imaging::EncodeOptions options;
        options.tiffCompression = k.compression;
        imaging::MemoryWriter whole;
        ASSERT_TRUE(static_cast<bool>(StreamInto(k.type, options, whole)));
        for (const uint64_t capacity : CutPoints(whole.Size())) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + " of " +
                         std::to_string(whole.Size()));
            testsupport::FullDiskWriter full(capacity, ENOSPC);
            const imaging::Status s = StreamInto(k.type, options, full);
            EXPECT_EQ(s.Code(), ErrorCode::Io) << s.Message();
            EXPECT_EQ(s.Message().rfind(word + ": ", 0), 0u) << s.Message();
            EXPECT_TRUE(Contains(s.Message(), reason)) << s.Message();
        }
        InOrderWriter inOrder;
        const imaging::Status s = StreamInto(k.type, options, inOrder);
        EXPECT_EQ(static_cast<bool>(s), !k.needsSeek) << s.Message();
        if (k.needsSeek && k.type != ImageType::Tiff) {
            EXPECT_EQ(s.Message(),
                      word + ": cannot write rows 30 to 45 of 45: the output cannot seek");
        }
    }
}

// RLIMIT_FSIZE for the duration of one call, with SIGXFSZ ignored so that the write fails
// with EFBIG instead of the process dying.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Lowers the soft limit alone. The hard limit stays, so an unprivileged process may raise
        // the soft one again in the destructor.
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(SaveFileFaults, AFileSizeLimitAnywhereLeavesTheOldFileWholeAndNoTemporary)
{
    const std::vector<uint8_t> old = {'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    const std::string reason = std::strerror(EFBIG);
    for (const auto& e : kEncoders) {
        SCOPED_TRACE(e.label);
        const fs::path folder = testsupport::MakeFreshFolder("save_file_size_limit");
        const std::string target = (folder / "picture.out").string();
        ASSERT_TRUE(testsupport::WriteBytes(target, old));
        const uint64_t size = EncodedSize(e.type);
        int injected = 0;
        for (const uint64_t limit : CutPoints(size)) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(size));
            imaging::Status s;
            {
                FileSizeLimit limited(limit);
                s = imaging::SaveFile(Picture(), target, e.type, {});
            }
            ++injected;
            EXPECT_FALSE(static_cast<bool>(s));
            EXPECT_EQ(s.Code(), ErrorCode::Io) << s.Message();
            EXPECT_TRUE(Contains(s.Message(), reason)) << s.Message();
            ASSERT_EQ(testsupport::ReadBytes(target), old);
            ASSERT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
        }
        {
            FileSizeLimit roomy(size);
            EXPECT_TRUE(static_cast<bool>(imaging::SaveFile(Picture(), target, e.type, {})));
        }
        EXPECT_EQ(testsupport::ReadBytes(target).size(), size);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
        std::cout << "[ figures  ] " << e.label << ": " << injected
                  << " size limits injected, old file unchanged each time\n";
    }
}

}  // namespace
