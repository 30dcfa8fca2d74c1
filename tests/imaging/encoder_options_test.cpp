// SPDX-License-Identifier: GPL-3.0-or-later
// The encoders' quality and effort settings: the defaults write what they always wrote, every
// setting reaches the file, and a higher quality is never a worse or a smaller file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/format_registry.h"
#include "imaging/image_type.h"
#include "support/natural_picture.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace {

using imaging::EncodeOptions;
using imaging::ErrorCode;
using imaging::FormatRow;
using imaging::Image;
using imaging::ImageType;
using Compression = EncodeOptions::TiffCompression;

// FNV-1a, 64 bits: enough to tell two files apart, and the same everywhere.
uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    // Both constants and the order of the two steps below, xor first and multiply second, are
    // baked into the pinned hashes of this file; a change to any of them would invalidate the
    // whole table at once.
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3u;
    }
    // An empty vector skips the loop and yields the starting value, so an encoder that wrote
    // nothing still gets a hash, and the pins catch it as a mismatch.
    return hash;
}

// Calls the row's encoder directly, without CheckEncodeOptions, so the tests can see what an
// encoder does with a setting its format would refuse. A failure is recorded by EXPECT_OK and the
// bytes written so far still come back, because the fatal ASSERT macros cannot be used in a
// function that returns a value.
std::vector<uint8_t> Encode(const FormatRow& row, const Image& picture, const EncodeOptions& opt)
{
    imaging::MemoryWriter writer;
    EXPECT_OK(row.encode(picture, opt, writer));
    return writer.Take();
}

// The reader works on the caller's bytes, which have to outlive this call. After a failed decode
// the test is marked as failed and whatever picture is in `back` is returned, so a caller may
// report further mismatches that stem from the first one.
Image Decode(const FormatRow& row, const std::vector<uint8_t>& bytes)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    Image back;
    EXPECT_OK(row.decode(in, {}, back));
    return back;
}

// Looks up a writable format by its output word. An unknown word is recorded as a failure, and the
// first registry row stands in for it so that the returned reference is still valid and the test
// can run on.
const FormatRow& Row(const char* word)
{
    const FormatRow* row = imaging::FindOutputFormat(word);
    EXPECT_NE(row, nullptr) << word;
    return row ? *row : imaging::FormatRegistry().front();
}

// ImageMagick's identify, when it is installed.
bool HaveIdentify()
{
    // The shell's `command -v` prints where a command is found and prints nothing when it is
    // missing, so empty output means the tool is absent and the checks that need it are skipped.
    return !testsupport::CommandOutput("command -v identify").empty();
}

// Both arguments are placed inside single quotes, which keeps the percent escapes and brackets of
// a format from the shell; neither argument may contain a single quote itself.
std::string Identify(const std::string& format, const std::string& path)
{
    return testsupport::CommandOutput("identify -format '" + format + "' '" + path + "'");
}

// Pads to 16 digits so that the text compares equal to a pin with leading zeros, such as
// 00c3adfb8387425c. Sixteen digits and the terminator take 17 of the 20 characters, and the cast
// gives %llx the exact type it expects whatever uint64_t is on the platform.
std::string Hex(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// What default options wrote for the 96 x 64 natural picture before the encoders took any
// settings beyond their first few: a change of default is a change of every user's files.
// The figures hold for the codec libraries of Debian 12.
TEST(EncoderDefaults, WriteTheSameBytesAsBefore)
{
    // Where the two hashes of a row are equal, as for jpg, pcx and pnm, the file is the same with
    // or without the alpha plane, so these rows also pin that alpha leaves no trace there.
    const struct {
        const char* word;
        const char* opaque;     // the hash of the file of the picture without alpha
        const char* withAlpha;  // and with its alpha plane
    } pins[] = {
        {"bmp", "e209f17d41972a4c", "2de42a57a3790b23"},
        {"jpg", "85833edb28e1fc59", "85833edb28e1fc59"},
        {"png", "f3f270a32fed646c", "f0c4df6178f8d19c"},
        {"tif", "ac5955cd3576f904", "5f997cb6f79dcf68"},
        {"pcx", "ce86b33229e10d91", "ce86b33229e10d91"},
        {"tga", "b4ebad414b79aa77", "1969520534ccd673"},
        {"j2k", "f20200f7ea7080c4", "d1ee10c0eaeb02b6"},
        {"jpc", "254431a620b07cee", "4371b1b1eab5ffc0"},
        {"pnm", "1650d2b387a6b93f", "1650d2b387a6b93f"},
        {"webp", "ce9e0fc94453453c", "b6047160838df672"},
        {"avif", "ade1ed991d1d311e", "ef4422d86c23b400"},
        {"jxl", "cb45d62f88a6a991", "53235613969a9f24"},
        {"gif", "22c25058677ef0dd", "b3b4eb6839fc50e0"},
    };
    const Image opaque = testsupport::NaturalPicture(96, 64, false);
    const Image withAlpha = testsupport::NaturalPicture(96, 64, true);
    // The loop follows the registry and not the table, so a newly added writable format fails here
    // until it gets a pin of its own.
    for (const FormatRow& row : imaging::FormatRegistry()) {
        // Formats that can be read but not written have no encode function, and there is nothing
        // to pin for them.
        if (!row.encode)
            continue;
        SCOPED_TRACE(std::string(row.outputWord));
        const auto pin = std::find_if(std::begin(pins), std::end(pins),
                                      [&](const auto& p) { return row.outputWord == p.word; });
        // This has to be the fatal form: the two checks below read through `pin`, which must not
        // happen when it is the end of the array.
        ASSERT_NE(pin, std::end(pins)) << "a writable format without a pinned file";
        EXPECT_EQ(Hex(HashBytes(Encode(row, opaque, {}))), pin->opaque);
        EXPECT_EQ(Hex(HashBytes(Encode(row, withAlpha, {}))), pin->withAlpha);
    }
}

// The settings the encoders took before any others, pinned the same way: they keep their files.
TEST(EncoderDefaults, TheFirstSettingsWriteTheSameBytesAsBefore)
{
    const struct {
        const char* word;
        const char* what;
        // A lambda without captures converts to a plain function pointer, which lets each table
        // row carry its own change to the options.
        void (*set)(EncodeOptions&);
        const char* hash;
    } pins[] = {
        {"jpg", "quality 50", [](EncodeOptions& o) { o.quality = 50; }, "b657cf0bf1408f21"},
        {"tif", "LZW",
         [](EncodeOptions& o) { o.tiffCompression = EncodeOptions::TiffCompression::Lzw; },
         "bb18e56b058f579a"},
        {"tif", "Deflate",
         [](EncodeOptions& o) { o.tiffCompression = EncodeOptions::TiffCompression::Deflate; },
         "00c3adfb8387425c"},
        {"png", "zlib level 0", [](EncodeOptions& o) { o.pngLevel = 0; }, "944cb9c90bf8b9c9"},
        {"png", "zlib level 9", [](EncodeOptions& o) { o.pngLevel = 9; }, "1f26200efc1999df"},
        {"j2k", "ratio 20", [](EncodeOptions& o) { o.jpeg2000Ratio = 20; }, "b6ec7524942fa3fb"},
    };
    const Image picture = testsupport::NaturalPicture(96, 64, false);
    for (const auto& pin : pins) {
        SCOPED_TRACE(std::string(pin.word) + " " + pin.what);
        // Fresh options for each pin, so a setting from one row cannot leak into the file of the
        // next.
        EncodeOptions opt;
        pin.set(opt);
        EXPECT_EQ(Hex(HashBytes(Encode(*imaging::FindOutputFormat(pin.word), picture, opt))),
                  pin.hash);
    }
}

}  // namespace

namespace {

// One setting away from the defaults, and the registry's flag that says a format honours it.
struct Probe {
    const char* what;
    void (*set)(EncodeOptions&);
    // A pointer to member, so that `row.choices.*probe.flag` reads the matching flag of whichever
    // registry row is being tested.
    bool imaging::EncoderChoices::*flag;
};

// Each value has to differ in effect from the default, since the test below takes an unchanged
// file as proof that the setting was ignored. A new encoder setting needs an entry here to be
// covered by it.
const Probe kProbes[] = {
    {"quality 50", [](EncodeOptions& o) { o.quality = 50; }, &imaging::EncoderChoices::quality},
    {"lossless", [](EncodeOptions& o) { o.lossless = true; }, &imaging::EncoderChoices::lossless},
    {"effort 1", [](EncodeOptions& o) { o.effort = 1; }, &imaging::EncoderChoices::effort},
    {"progressive", [](EncodeOptions& o) { o.progressive = EncodeOptions::Progressive::Yes; },
     &imaging::EncoderChoices::progressive},
    {"4:4:4", [](EncodeOptions& o) { o.subsampling = EncodeOptions::Subsampling::S444; },
     &imaging::EncoderChoices::subsampling},
    {"LZW", [](EncodeOptions& o) { o.tiffCompression = Compression::Lzw; },
     &imaging::EncoderChoices::tiffCompression},
};

// A TIFF's quality goes with JPEG compression only, so its quality is tried on a JPEG one; and
// JPEG 2000 is lossless by default, so the lossless switch is tried on lossy files (where it
// wins over their quality).
EncodeOptions BaseFor(const FormatRow& row, const Probe& probe)
{
    EncodeOptions base;
    // Without JPEG compression a TIFF's quality is refused, so the quality probe would fail on a
    // row that rightly claims the setting.
    if (row.choices.tiffCompression && probe.flag == &imaging::EncoderChoices::quality)
        base.tiffCompression = Compression::Jpeg;
    // For a format that is lossless by default, switching lossless on would give the same file
    // twice and look as if it were ignored. Starting from quality 50 makes the base lossy, so the
    // switch has something to change.
    if (row.choices.quality && probe.flag == &imaging::EncoderChoices::lossless)
        base.quality = 50;
    return base;
}

// Ties three things together for each pair of format and setting: the registry's flag, the answer
// of CheckEncodeOptions and the bytes of the file. For bmp with quality 50, the flag is off, so
// the check must answer Unsupported and the file must equal the one written without the setting.
TEST(EncoderChoices, EverySettingARowClaimsChangesTheFileAndEveryOtherIsRefusedAndIgnored)
{
    const Image picture = testsupport::NaturalPicture(64, 48, true);
    for (const FormatRow& row : imaging::FormatRegistry()) {
        if (!row.encode)
            continue;
        for (const Probe& probe : kProbes) {
            SCOPED_TRACE(std::string(row.outputWord) + " " + probe.what);
            const EncodeOptions base = BaseFor(row, probe);
            // Both files start from the same base, so the probed setting is the one difference
            // between them.
            EncodeOptions changed = base;
            probe.set(changed);
            const bool claimed = row.choices.*probe.flag;
            const imaging::Status check = imaging::CheckEncodeOptions(row, changed);
            EXPECT_EQ(static_cast<bool>(check), claimed) << check.Message();
            if (!claimed)
                EXPECT_STATUS(check, ErrorCode::Unsupported, std::string(row.outputWord) + ": ");
            // Encode bypasses the check above, so an unclaimed setting does reach the encoder here
            // and must be ignored there too. Comparing two files also relies on the encoders
            // giving the same bytes for the same input.
            const bool same = Encode(row, picture, base) == Encode(row, picture, changed);
            EXPECT_EQ(same, !claimed);
        }
    }
}

// The test above takes the registry's flags as its measure, so it would accept a flag and an
// encoder that changed together. This one fixes the flags of the four formats to off.
TEST(EncoderChoices, TheSimpleFormatsHonourNothing)
{
    for (const char* word : {"bmp", "pcx", "tga", "pnm"}) {
        SCOPED_TRACE(word);
        for (const Probe& probe : kProbes)
            EXPECT_FALSE(Row(word).choices.*probe.flag) << probe.what;
    }
}

// Nothing is encoded here; CheckEncodeOptions alone has to find the problem. Most range cases sit
// one step past an end, as with quality 0 and 101 for 1 to 100. Invalid stands for a setting the
// format has but with a bad value, Unsupported for one it does not take, or not in this
// combination.
TEST(EncoderChoices, ValuesOutsideTheirRangesAreRefusedWithAReason)
{
    const struct {
        const char* word;
        void (*set)(EncodeOptions&);
        ErrorCode expected;
        const char* message;
    } cases[] = {
        {"jpg", [](EncodeOptions& o) { o.quality = 0; }, ErrorCode::Invalid,
         "jpg: quality 0 is outside 1 to 100"},
        {"webp", [](EncodeOptions& o) { o.quality = 101; }, ErrorCode::Invalid,
         "webp: quality 101 is outside 1 to 100"},
        {"avif", [](EncodeOptions& o) { o.effort = 10; }, ErrorCode::Invalid,
         "avif: effort 10 is outside 1 to 9"},
        {"png", [](EncodeOptions& o) { o.effort = 0; }, ErrorCode::Invalid,
         "png: effort 0 is outside 1 to 9"},
        {"jpg", [](EncodeOptions& o) { o.lossless = true; }, ErrorCode::Unsupported,
         "jpg: cannot be written lossless"},
        {"bmp", [](EncodeOptions& o) { o.quality = 80; }, ErrorCode::Unsupported,
         "bmp: has no quality setting"},
        {"tif", [](EncodeOptions& o) { o.quality = 80; }, ErrorCode::Unsupported,
         "tif: takes a quality only with JPEG compression"},
        {"jxl", [](EncodeOptions& o) { o.jxlDistance = 30; }, ErrorCode::Invalid,
         "jxl: distance 30"},
        {"j2k", [](EncodeOptions& o) { o.jpeg2000Ratio = 0.5f; }, ErrorCode::Invalid,
         "j2k: compression ratio 0.5"},
        {"png", [](EncodeOptions& o) { o.pngLevel = 10; }, ErrorCode::Invalid,
         "png: zlib level 10 is outside 0 to 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case changes defaults that are otherwise untouched, so the refusal can be put down
        // to that one setting.
        EncodeOptions opt;
        c.set(opt);
        EXPECT_STATUS(imaging::CheckEncodeOptions(Row(c.word), opt), c.expected, c.message);
    }
    // The counterpart of the tif case in the table: the same quality 80 is accepted once the
    // compression is JPEG. Default options must also pass for a format that has no settings at
    // all, because unset values are not requests.
    EncodeOptions tiffJpeg;
    tiffJpeg.tiffCompression = Compression::Jpeg;
    tiffJpeg.quality = 80;
    EXPECT_OK(imaging::CheckEncodeOptions(Row("tif"), tiffJpeg));
    EXPECT_OK(imaging::CheckEncodeOptions(Row("bmp"), {}));
}

// Each format's default quality stands on the common scale: asking for it writes the default
// file, and JPEG XL's quality 90 and distance 1.0 are both its default distance.
TEST(EncoderQuality, EachDefaultIsAPointOfTheScale)
{
    // The quality scale is shared but the defaults are not: avif sits at 80 where the others sit
    // at 90. A changed default in an encoder has to be followed here as well as in the pinned
    // hashes.
    const struct {
        const char* word;
        void (*set)(EncodeOptions&);
    } cases[] = {
        {"jpg", [](EncodeOptions& o) { o.quality = 90; }},
        {"webp", [](EncodeOptions& o) { o.quality = 90; }},
        {"avif", [](EncodeOptions& o) { o.quality = 80; }},
        {"jxl", [](EncodeOptions& o) { o.quality = 90; }},
        {"jxl", [](EncodeOptions& o) { o.jxlDistance = 1.0f; }},
        {"tif",
         [](EncodeOptions& o) {
             o.tiffCompression = Compression::Jpeg;
             o.quality = 90;
         }},
    };
    const Image picture = testsupport::NaturalPicture(64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EncodeOptions asked;
        c.set(asked);
        EncodeOptions plain;
        // The compression is carried over because the tif case sets it along with the quality;
        // otherwise a JPEG TIFF would be compared with one of the default compression and could
        // not match.
        plain.tiffCompression = asked.tiffCompression;
        EXPECT_EQ(Encode(Row(c.word), picture, asked), Encode(Row(c.word), picture, plain));
    }
}

// The lossy formats (and JPEG in TIFF), at their default effort: quality 50, 75, 90 and 100 give
// files that never shrink and never stray further from the source.
TEST(EncoderQuality, AHigherQualityIsNeverASmallerOrWorseFile)
{
    // Larger than the pictures of the other tests, and one source for all formats. Each quality is
    // compared with the one before it, so the order of the list in the inner loop must stay
    // ascending.
    const Image source = testsupport::NaturalPicture(256, 192);
    for (const FormatRow& row : imaging::FormatRegistry()) {
        if (!row.encode || !row.choices.quality)
            continue;
        SCOPED_TRACE(std::string(row.outputWord));
        // Zero for both lets the first quality pass its comparisons. They are reset for each
        // format, since sizes and errors of different formats are not comparable.
        size_t lastSize = 0;
        double lastPsnr = 0;
        for (int quality : {50, 75, 90, 100}) {
            SCOPED_TRACE("quality " + std::to_string(quality));
            EncodeOptions opt;
            opt.quality = quality;
            if (row.choices.tiffCompression)
                opt.tiffCompression = Compression::Jpeg;
            const std::vector<uint8_t> bytes = Encode(row, source, opt);
            const double psnr = testsupport::Psnr(source, Decode(row, bytes));
            // Equal values are allowed: two neighbouring qualities may give the same file, but a
            // step up must not lose size or fidelity.
            EXPECT_GE(bytes.size(), lastSize);
            EXPECT_GE(psnr, lastPsnr);
            // Quality 50 of any of them is still a recognisable copy of the picture.
            EXPECT_GT(psnr, 28.0);
            EXPECT_LT(psnr, 99.0);  // and none of them is lossless
            lastSize = bytes.size();
            lastPsnr = psnr;
        }
    }
}

}  // namespace

namespace {

// The frame header of a JPEG: whether it is progressive (SOF2) and the first component's
// sampling factors, found by walking the markers.
struct JpegFrame {
    // Stays false when the walk ends without a frame header. The other fields then keep their
    // defaults, which could pass for a baseline file, so callers check this one first.
    bool found = false;
    bool progressive = false;
    int lumaWidth = 0, lumaHeight = 0;
};

// Walks the segments from marker to marker until it meets a frame header. It ends early, with
// `found` false, when fewer than four bytes are left or the next byte is not 0xff, so damaged
// input cannot make it read past the end.
JpegFrame ReadJpegFrame(const std::vector<uint8_t>& bytes)
{
    JpegFrame frame;
    // The first two bytes are the start-of-image marker, which has no length field and so cannot
    // be stepped over like the segments after it.
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xff) {
        const uint8_t marker = bytes[at + 1];
        // The length is big-endian and counts its own two bytes but not the marker.
        const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // The sampling byte read below is at offset 11 from the marker: 2 bytes of marker, 2 of
        // length, 1 of precision, 4 of height and width, 1 of component count and 1 of component
        // id come before it. Hence the need for 12 bytes.
        if ((marker == 0xc0 || marker == 0xc1 || marker == 0xc2) && at + 12 <= bytes.size()) {
            frame.found = true;
            frame.progressive = marker == 0xc2;
            // The high four bits are the horizontal factor and the low four the vertical one: 0x22
            // gives 2 and 2, which is 4:2:0 when the chroma factors are 1, and 0x21 gives 2 and 1,
            // which is 4:2:2.
            frame.lumaWidth = bytes[at + 11] >> 4;
            frame.lumaHeight = bytes[at + 11] & 15;
            break;
        }
        // With a segment at 2 whose length is 16, the next marker is at 2 + 2 + 16 = 20. Even a
        // length of zero moves on by two, so the loop always ends.
        at += 2 + length;
    }
    return frame;
}

// The Compression tag (259) of a classic TIFF's first directory; 0 when there is none.
unsigned ReadTiffCompression(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 8)
        return 0;
    // A TIFF begins with "MM" when its numbers are big-endian and "II" when they are
    // little-endian, so one byte settles it.
    const bool big = bytes[0] == 'M';
    // Reads past the end give 0 instead of touching memory, so a bad offset leads to an empty
    // directory or an unmatched tag and not to a crash.
    const auto u16 = [&](size_t at) {
        return at + 2 > bytes.size() ? 0u
               : big                 ? unsigned(bytes[at]) << 8 | bytes[at + 1]
                                     : unsigned(bytes[at + 1]) << 8 | bytes[at];
    };
    // Built from two 16-bit reads, whose order depends on the byte order. The little-endian bytes
    // 08 00 00 00 give 8 from the first pair and 0 from the second, hence 0 << 16 | 8 = 8.
    const auto u32 = [&](size_t at) {
        return big ? size_t{u16(at)} << 16 | u16(at + 2) : size_t{u16(at + 2)} << 16 | u16(at);
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory, which opens with a 16-bit
    // count of its entries.
    const size_t directory = u32(4);
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count: with the directory at 8, entry 2
        // starts at 8 + 2 + 24 = 34. Within an entry the tag is at 0, the type at 2, the count at
        // 4 and the value at 8; a 16-bit value fills the first two bytes of its field in either
        // byte order.
        const size_t entry = directory + 2 + size_t{i} * 12;
        if (u16(entry) == 259)
            return u16(entry + 8);
    }
    return 0;
}

// Whether a JPEG 2000 code stream uses the reversible 5/3 wavelet (lossless coding): the last
// byte of the coding style marker's fixed part.
bool UsesReversibleWavelet(const std::vector<uint8_t>& bytes)
{
    // Searches the bytes instead of parsing them, so a container around the code stream does no
    // harm. From the marker, the wavelet byte is at offset 13, which is why 14 bytes must be left.
    for (size_t at = 0; at + 14 <= bytes.size(); ++at)
        if (bytes[at] == 0xff && bytes[at + 1] == 0x52)
            return bytes[at + 13] == 1;
    // Returning false alone would not do: the lossy test expects false, and a file without the
    // marker would then pass it.
    ADD_FAILURE() << "no coding style marker";
    return false;
}

// Compares exactly four bytes anywhere in the file, so the text must have at least four characters
// and a trailing space counts: "VP8 " does not match "VP8L".
bool HasFourcc(const std::vector<uint8_t>& bytes, const char* fourcc)
{
    return std::search(bytes.begin(), bytes.end(), fourcc, fourcc + 4) != bytes.end();
}

TEST(JpegOptions, QualityProgressionAndSubsamplingAreWhatTheFileSays)
{
    using P = EncodeOptions::Progressive;
    using S = EncodeOptions::Subsampling;
    // Quality -1 means unset, and together with the two Default values the first row pins what a
    // plain JPEG looks like: baseline with 4:2:0 chroma.
    const struct {
        int quality;
        P progressive;
        S subsampling;
        bool isProgressive;
        int lumaWidth, lumaHeight;
        const char* samplingFactors;  // as ImageMagick names them
    } cases[] = {
        {-1, P::Default, S::Default, false, 2, 2, "2x2,1x1,1x1"},
        {50, P::No, S::S420, false, 2, 2, "2x2,1x1,1x1"},
        {75, P::Yes, S::S422, true, 2, 1, "2x1,1x1,1x1"},
        {95, P::Yes, S::S444, true, 1, 1, "1x1,1x1,1x1"},
        {100, P::No, S::S444, false, 1, 1, "1x1,1x1,1x1"},
    };
    const Image source = testsupport::NaturalPicture(128, 96);
    const bool identify = HaveIdentify();
    for (const auto& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + " " + c.samplingFactors +
                     (c.isProgressive ? " progressive" : " baseline"));
        EncodeOptions opt;
        opt.quality = c.quality;
        opt.progressive = c.progressive;
        opt.subsampling = c.subsampling;
        const std::vector<uint8_t> bytes = Encode(Row("jpg"), source, opt);
        const JpegFrame frame = ReadJpegFrame(bytes);
        // Fatal, because the checks after it would compare against the defaults of an unfilled
        // frame.
        ASSERT_TRUE(frame.found);
        EXPECT_EQ(frame.progressive, c.isProgressive);
        EXPECT_EQ(frame.lumaWidth, c.lumaWidth);
        EXPECT_EQ(frame.lumaHeight, c.lumaHeight);
        EXPECT_GT(testsupport::Psnr(source, Decode(Row("jpg"), bytes)), 28.0);
        // The checks up to here use our own marker walk and run everywhere; those below ask a
        // second program and run where it is installed.
        if (!identify)
            continue;
        const std::string path = testsupport::WriteTempFile("encoder-options.jpg", bytes);
        // JPEG files do not store a quality number; ImageMagick estimates it from the quantisation
        // tables, so this confirms that the tables follow the common scale. An unset quality has
        // to read as 90.
        EXPECT_EQ(Identify("%Q", path), std::to_string(c.quality < 0 ? 90 : c.quality));
        EXPECT_EQ(Identify("%[interlace]", path), c.isProgressive ? "JPEG" : "None");
        EXPECT_EQ(Identify("%[jpeg:sampling-factor]", path), c.samplingFactors);
    }
}

TEST(TiffOptions, EachCompressionIsTheFilesTagAndTheLosslessOnesComeBackExactly)
{
    const struct {
        Compression compression;
        unsigned tag;
        const char* identifyName;  // ImageMagick's word for it
    } cases[] = {
        {Compression::None, 1, "None"},
        {Compression::Lzw, 5, "LZW"},
        {Compression::Deflate, 8, "Zip"},
        {Compression::Jpeg, 7, "JPEG"},
    };
    const bool identify = HaveIdentify();
    for (const auto& c : cases) {
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(std::string(c.identifyName) + (withAlpha ? " with alpha" : ""));
            const Image source = testsupport::NaturalPicture(100, 70, withAlpha);
            EncodeOptions opt;
            opt.tiffCompression = c.compression;
            const std::vector<uint8_t> bytes = Encode(Row("tif"), source, opt);
            EXPECT_EQ(ReadTiffCompression(bytes), c.tag);
            const Image back = Decode(Row("tif"), bytes);
            EXPECT_EQ(back.HasAlpha(), withAlpha);
            // JPEG is the lossy one of the four, so its pixels get a PSNR floor while the others
            // must show no difference at all. The alpha plane has to survive in both cases.
            if (c.compression == Compression::Jpeg)
                EXPECT_GT(testsupport::Psnr(source, back), 30.0);
            else
                EXPECT_EQ(testsupport::MaxDifference(source, back, true), 0);
            if (identify) {
                const std::string path = testsupport::WriteTempFile("encoder-options.tif", bytes);
                EXPECT_EQ(Identify("%C", path), c.identifyName);
            }
        }
    }
}

// A lossless file decodes to the source's exact pixels, alpha included, through our decoder and
// through another one where it is installed; the file says it is lossless where it can.
TEST(LosslessOptions, EveryLosslessFileComesBackExactlyHereAndElsewhere)
{
    const struct {
        const char* word;
        int effort;              // -1: the default
        const char* otherToPng;  // another decoder writing %s.png from %s; null: none
        // Looks in the file for a mark of lossless coding; null where the test has no such mark to
        // look for.
        bool (*saysLossless)(const std::vector<uint8_t>&);
    } cases[] = {
        {"png", 1, nullptr, nullptr},
        {"png", 9, nullptr, nullptr},
        {"webp", -1, "dwebp '%s' -o '%s.png'",
         [](const std::vector<uint8_t>& b) { return HasFourcc(b, "VP8L"); }},
        {"webp", 1, "dwebp '%s' -o '%s.png'",
         [](const std::vector<uint8_t>& b) { return HasFourcc(b, "VP8L"); }},
        {"avif", 8, "avifdec --depth 8 '%s' '%s.png'", nullptr},
        {"jxl", 1, "djxl '%s' '%s.png'", nullptr},
        {"jxl", -1, "djxl '%s' '%s.png'", nullptr},
        {"j2k", -1, "convert '%s' '%s.png'", UsesReversibleWavelet},
        {"jpc", -1, "convert '%s' '%s.png'", UsesReversibleWavelet},
    };
    for (const auto& c : cases) {
        const FormatRow& row = Row(c.word);
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(std::string(c.word) + " effort " + std::to_string(c.effort) +
                         (withAlpha ? " with alpha" : ""));
            const Image source = testsupport::NaturalPicture(64, 48, withAlpha, 7);
            EncodeOptions opt;
            // The switch is set where the registry says the format has one. A row without it has
            // to come back exactly on its own, and is not given a setting it would refuse.
            opt.lossless = row.choices.lossless;
            // The quality is a deliberate conflict with the lossless switch: if an encoder let the
            // quality win, the exact comparison below would fail.
            opt.quality = row.choices.quality ? 50 : -1;  // lossless wins
            opt.effort = c.effort;
            const std::vector<uint8_t> bytes = Encode(row, source, opt);
            const Image back = Decode(row, bytes);
            EXPECT_EQ(back.HasAlpha(), withAlpha);
            EXPECT_EQ(testsupport::MaxDifference(source, back, true), 0);
            if (c.saysLossless) {
                EXPECT_TRUE(c.saysLossless(bytes));
            }
            const std::string tool = c.otherToPng ? c.otherToPng : "";
            // The tool's name is the command up to its first space, such as dwebp, and is used to
            // ask whether it is installed.
            const std::string name = tool.substr(0, tool.find(' '));
            if (!c.otherToPng || testsupport::CommandOutput("command -v " + name).empty())
                continue;
            const std::string path = testsupport::WriteTempFile(
                std::string("encoder-options-lossless.") + c.word, bytes);
            // The template has two %s, for the input and for the PNG beside it, so the same path
            // is passed twice. The buffer must hold the template and both copies, as snprintf cuts
            // off what does not fit.
            char command[1024];
            std::snprintf(command, sizeof command, c.otherToPng, path.c_str(), path.c_str());
            // The result of the command is not looked at; a tool that failed is noticed by the
            // reading of its PNG just below.
            testsupport::CommandOutput(std::string(command) + " >/dev/null");
            uint32_t width = 0, height = 0;
            std::vector<uint8_t> rgba;
            ASSERT_TRUE(testsupport::ReadReferencePng(path + ".png", width, height, rgba))
                << command;
            // Both sizes must be settled before the loop, which uses the PNG's width and height to
            // index the source's rows too.
            ASSERT_EQ(width, source.Width());
            ASSERT_EQ(height, source.Height());
            int worst = 0;
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    // The reference is one block of four bytes per pixel, while our rows hold
                    // three with alpha in a plane of its own. At x = 2, y = 1 of a 64-pixel-wide
                    // picture, theirs starts at (64 + 2) * 4 = 264 and ours 6 bytes into row 1.
                    const uint8_t* theirs = &rgba[(size_t{y} * width + x) * 4];
                    const uint8_t* ours = source.Row(y) + size_t{x} * 3;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(int(theirs[k]) - int(ours[k])));
                    // An opaque source has no alpha plane to compare with, so the fourth byte is
                    // left alone then.
                    if (withAlpha)
                        worst = std::max(worst, std::abs(int(theirs[3]) - source.AlphaRow(y)[x]));
                }
            EXPECT_EQ(worst, 0) << command;
        }
    }
}

// The lossy files say so, and every effort gives a faithful copy. (Opaque: the colours under
// transparent pixels are the encoders' to drop.)
TEST(LossyOptions, LossyFilesSayTheyAreLossyAtEveryEffort)
{
    const Image source = testsupport::NaturalPicture(64, 48);
    for (int effort : {1, 5, 9}) {
        SCOPED_TRACE("effort " + std::to_string(effort));
        EncodeOptions opt;
        opt.effort = effort;
        opt.quality = 75;
        const std::vector<uint8_t> webp = Encode(Row("webp"), source, opt);
        // Both directions are checked: the lossless chunk must be missing and the lossy one
        // present, so a file with neither would not pass.
        EXPECT_FALSE(HasFourcc(webp, "VP8L"));
        EXPECT_TRUE(HasFourcc(webp, "VP8 "));
        for (const char* word : {"webp", "avif", "jxl"}) {
            SCOPED_TRACE(word);
            const Image back = Decode(Row(word), Encode(Row(word), source, opt));
            EXPECT_GT(testsupport::Psnr(source, back), 26.0);
            // The upper bound catches an encoder that ignored the quality and kept the picture
            // exactly; the lower one catches a damaged copy.
            EXPECT_LT(testsupport::Psnr(source, back), 99.0);
        }
    }
    // A fresh set of options without an effort: asking for a quality must be enough to move JPEG
    // 2000 away from its lossless default.
    EncodeOptions lossy;
    lossy.quality = 75;
    EXPECT_FALSE(UsesReversibleWavelet(Encode(Row("j2k"), source, lossy)));
}

}  // namespace
