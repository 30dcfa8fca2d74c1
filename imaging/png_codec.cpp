// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading and writing through libpng: every colour type and bit depth, tRNS, Adam7 on the
// way in (gamma and colour profiles are not applied); 8-bit RGB or RGBA on the way out.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"

namespace imaging {

namespace {

// deflate codes at best 258 repeated bytes in 2 bits, so a byte of compressed data never
// unpacks to more than 1032 bytes. A file too short for its picture is refused before the
// picture is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

// Ancillary chunks we have no use for. libpng skips them unread (only their CRC is checked),
// which also disarms compressed text chunks built to expand without end. The colour chunks
// (iCCP, sRGB, gAMA, cHRM), eXIf and iTXt (for XMP) are read; what a compressed chunk may
// unpack to is capped at kMaxProfileBytes.
constexpr png_byte kIgnoredChunks[] = {
    'b', 'K', 'G', 'D', '\0', 'h', 'I', 'S', 'T', '\0', 'o', 'F', 'F', 's', '\0',
    'p', 'C', 'A', 'L', '\0', 'p', 'H', 'Y', 's', '\0', 's', 'B', 'I', 'T', '\0',
    's', 'C', 'A', 'L', '\0', 's', 'P', 'L', 'T', '\0', 's', 'T', 'E', 'R', '\0',
    't', 'E', 'X', 't', '\0', 't', 'I', 'M', 'E', '\0', 'z', 'T', 'X', 't', '\0',
};
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

// A colour key outside the range of the bit depth matches no pixel (libpng would compare only
// its low bits); such a tRNS chunk is skipped the same way.
constexpr png_byte kTransparencyChunk[] = {'t', 'R', 'N', 'S', '\0'};

// Chosen by measurement on 12-megapixel photographs decoded from JPEG: zlib level 2 with the
// Up filter on every row writes files about 40% smaller than level 6 without filtering, in
// half its time; against level 6 choosing among all filters per row it costs 10% in size and
// saves five sixths of the time. (Run-length matching with Paeth is smaller still on photos
// but doubles drawings and screenshots.) Asked for a high level, we try every filter.
// The format stores each side in 31 bits.
constexpr uint32_t kMaxPngSide = 0x7fffffff;

// Measured on five photographs (1280 x 1024 to 2560 x 1920) against libpng's own default,
// which is zlib level 6 with every row filter tried (the adaptive choice): level 2 with the Up
// filter alone, our default, writes 2 to 22% more (15% on average) in a tenth to a fifth of the
// time. The level costs more than the filter: level 2 with every filter is still 10 to 19%
// larger, while levels 1 to 3 lack zlib's lazy matching and levels 4 and up have it (level 4
// with every filter: 0.5 to 5% larger). Level 9 with every filter writes 1 to 6% less than
// libpng's default in 2 to 7 times its time.
constexpr int kDefaultLevel = 2;
constexpr int kDefaultFilters = PNG_FILTER_UP;
// From this zlib level on a direct level (EncodeOptions::pngLevel) tries every filter.
constexpr int kThoroughLevel = 7;
// From this effort on the adaptive filter choice pays for its time (see above).
constexpr int kAdaptiveFilterEffort = 4;

constexpr size_t kMessageBytes = 256;

void KeepMessage(char* slot, png_const_charp message)
{
    std::strncpy(slot, message ? message : "", kMessageBytes - 1);
    slot[kMessageBytes - 1] = '\0';
}

void IgnorePngWarning(png_structp, png_const_charp)
{
}

// ---------------------------------------------------------------------------------------------
// Decoding

enum class ReadStage { Header, Rows, End, Cancelled };

// Everything the guarded reading steps touch. Plain data, so that a long jump out of libpng
// skips no destructor.
struct PngReadJob {
    png_structp png;
    png_infop info;
    const uint8_t* data;
    std::FILE* file;  // read from here instead of data when set (size is then the file's)
    size_t size;
    size_t position;
    uint64_t nextChunk;  // where the next chunk's header starts, from the lengths read so far
    char cutChunk[5];    // a chunk that claims more than the file holds, and what it claims
    uint32_t cutClaim;
    bool ignoreTransparency;
    bool dataEnded;
    char message[kMessageBytes];
    char lastWarning[kMessageBytes];  // often says what an error means ("invalid bit depth")
    // Filled in between the steps:
    Image* image;
    uint32_t height;
    int passes;
    uint8_t* rgbaRow;  // width * 4 bytes when the picture has alpha
    const DecodeOptions* options;
    // Where the reading was when it stopped:
    ReadStage stage;
    uint32_t row;
    // A band of rows to read (band decoding):
    uint8_t* const* bandRows;
    uint32_t bandCount;
};

[[noreturn]] void OnPngReadError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngReadJob*>(png_get_error_ptr(png));
    KeepMessage(job->message, message);
    png_longjmp(png, 1);
}

void OnPngReadWarning(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngReadJob*>(png_get_error_ptr(png));
    KeepMessage(job->lastWarning, message);
}

// libpng allocates a text or EXIF chunk whole, and clears it, on the length in its header before
// reading a byte of it: 700 bytes of file could ask for 1.8 GB. An ancillary chunk that runs past
// the end of the file would fail when read; it fails at its header instead. What libpng refuses
// at the header (a bad name, a length over 2^31 - 1) and the critical chunks, image data
// included, are left to libpng as before.
bool ChunkRunsPastTheEnd(PngReadJob& job, const uint8_t* header, size_t n)
{
    if (n != 8 || job.position != job.nextChunk)
        return false;
    const uint32_t length = LoadU32BE(header);
    job.nextChunk = job.position + 12 + uint64_t{length};
    const auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const bool ancillary = header[4] >= 'a' && header[4] <= 'z';
    if (length <= job.size - job.position - 8 || length > 0x7fffffffu || !ancillary ||
        !std::all_of(header + 4, header + 8, letter))
        return false;
    std::memcpy(job.cutChunk, header + 4, 4);
    job.cutClaim = length;
    return true;
}

void ReadPngData(png_structp png, png_bytep dst, size_t n)
{
    auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
    bool ended = n > job->size - job->position;
    if (!ended && job->file)
        ended = std::fread(dst, 1, n, job->file) != n;
    else if (!ended)
        std::memcpy(dst, job->data + job->position, n);
    if (ended || ChunkRunsPastTheEnd(*job, dst, n)) {
        job->dataEnded = true;
        png_error(png, "data ends early");
    }
    job->position += n;
}

// The colour profile the chunks give: the embedded one; none when the file says sRGB; one made
// from the primaries and gamma when the file gives both and no profile.
std::vector<uint8_t> ReadProfile(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 size = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP) &&
        png_get_iCCP(png, info, &name, &compression, &data, &size) && data && size)
        return std::vector<uint8_t>(data, data + size);
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return {};
    Chromaticities c{};
    double gamma = 0;
    if (png_get_valid(png, info, PNG_INFO_cHRM) && png_get_valid(png, info, PNG_INFO_gAMA) &&
        png_get_cHRM(png, info, &c.whiteX, &c.whiteY, &c.redX, &c.redY, &c.greenX, &c.greenY,
                     &c.blueX, &c.blueY) &&
        png_get_gAMA(png, info, &gamma))
        return MakeRgbProfile(c, gamma);
    return {};
}

// The EXIF block of an eXIf chunk and the XMP packet of an iTXt chunk, when they come before
// the pixels.
void ReadMetadata(png_structp png, png_infop info, Metadata& meta)
{
    png_uint_32 size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &size, &exif) && exif && size > 0 && size <= kMaxExifBytes)
        meta.exif.assign(exif, exif + size);
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count && text; ++i)
        if (text[i].key && std::strcmp(text[i].key, kXmpKeyword) == 0 && text[i].text) {
            const size_t length = text[i].itxt_length;
            meta.xmp.assign(text[i].text, text[i].text + length);
            break;
        }
}

// The only place libpng's long jump lands while reading.
bool RunReadStep(PngReadJob& job, void (*step)(PngReadJob&))
{
    if (setjmp(png_jmpbuf(job.png)) != 0)
        return false;
    step(job);
    return true;
}

void ReadInfoStep(PngReadJob& job)
{
    job.stage = ReadStage::Header;
    png_set_read_fn(job.png, &job, ReadPngData);
    // Our own size cap decides, with its own reason, instead of libpng's million pixels.
    png_set_user_limits(job.png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(job.png, kMaxProfileBytes + 4096);
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                int(sizeof kIgnoredChunks / 5));
    if (job.ignoreTransparency)
        png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kTransparencyChunk, 1);
    png_read_info(job.png, job.info);
}

void SetTransformsStep(PngReadJob& job)
{
    png_set_expand(job.png);    // palette to RGB, small grey to 8 bits, tRNS to alpha
    png_set_strip_16(job.png);  // 16-bit samples become v >> 8
    png_set_gray_to_rgb(job.png);
    job.passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
}

void ReadRowsStep(PngReadJob& job)
{
    job.stage = ReadStage::Rows;
    Image& image = *job.image;
    const uint32_t width = image.Width();
    const uint32_t height = image.Height();
    for (int pass = 0; pass < job.passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            job.row = y;
            if (job.options->IsCancelled()) {
                job.stage = ReadStage::Cancelled;
                return;
            }
            if (!job.rgbaRow) {
                png_read_row(job.png, image.Row(y), nullptr);
                continue;
            }
            // libpng fills in only this pass's pixels, so the row carries the earlier passes.
            uint8_t* rgba = job.rgbaRow;
            uint8_t* rgb = image.Row(y);
            uint8_t* alpha = image.AlphaRow(y);
            if (pass > 0) {
                for (uint32_t x = 0; x < width; ++x) {
                    std::memcpy(rgba + size_t{x} * 4, rgb + size_t{x} * 3, 3);
                    rgba[size_t{x} * 4 + 3] = alpha[x];
                }
            }
            png_read_row(job.png, rgba, nullptr);
            for (uint32_t x = 0; x < width; ++x) {
                std::memcpy(rgb + size_t{x} * 3, rgba + size_t{x} * 4, 3);
                alpha[x] = rgba[size_t{x} * 4 + 3];
            }
        }
    }
    // The rest of the file must be whole too: its chunks' CRCs, and the end chunk.
    job.stage = ReadStage::End;
    png_read_end(job.png, nullptr);
}

struct ReadCloser {
    PngReadJob* job;
    ~ReadCloser() { png_destroy_read_struct(&job->png, &job->info, nullptr); }
};

Status ReadFailure(const PngReadJob& job)
{
    const uint32_t height = job.height;
    if (job.dataEnded && job.cutChunk[0] != '\0')
        return Status::Fail(ErrorCode::Truncated,
                            std::string("png: data ends early: the ") + job.cutChunk +
                                " chunk claims " + std::to_string(job.cutClaim) + " bytes, " +
                                std::to_string(job.size - job.position - 8) + " remain");
    if (job.dataEnded) {
        switch (job.stage) {
        case ReadStage::Header:
            return Status::Fail(ErrorCode::Truncated, "png: data ends early, in the header");
        case ReadStage::Rows:
            return Status::Fail(ErrorCode::Truncated, "png: data ends early, in row " +
                                                          std::to_string(job.row + 1) + " of " +
                                                          std::to_string(height));
        case ReadStage::End:
            return Status::Fail(ErrorCode::Truncated, "png: data ends early, after the image data");
        case ReadStage::Cancelled:
            break;
        }
    }
    std::string text = "png: " + LowerFirst(job.message);
    if (job.lastWarning[0] != '\0' && std::strcmp(job.message, "Invalid IHDR data") == 0)
        text += " (" + LowerFirst(job.lastWarning) + ")";
    if (job.stage == ReadStage::Rows)
        text += " (row " + std::to_string(job.row + 1) + " of " + std::to_string(height) + ")";
    if (std::strcmp(job.message, "Out of memory") == 0)
        return Status::Fail(ErrorCode::OutOfMemory, text);
    return Status::Fail(ErrorCode::Corrupt, text);
}

// True when the file's colour key lies outside what its bit depth can hold.
bool HasImpossibleColourKey(png_structp png, png_infop info)
{
    png_color_16p key = nullptr;
    const int colourType = png_get_color_type(png, info);
    if (!png_get_valid(png, info, PNG_INFO_tRNS) || colourType == PNG_COLOR_TYPE_PALETTE ||
        png_get_tRNS(png, info, nullptr, nullptr, &key) == 0 || !key)
        return false;
    const unsigned sampleMax = (1u << png_get_bit_depth(png, info)) - 1;
    if (colourType == PNG_COLOR_TYPE_GRAY)
        return key->gray > sampleMax;
    return key->red > sampleMax || key->green > sampleMax || key->blue > sampleMax;
}

Status DecodePngOnce(ByteReader& in, const DecodeOptions& opt, bool ignoreTransparency,
                     bool& retryWithoutTransparency, Image& out)
{
    auto job = std::make_unique<PngReadJob>();  // value-initialised: all zero
    job->data = in.Data() + in.Position();
    job->size = in.Remaining();
    job->nextChunk = 8;  // after the signature
    job->ignoreTransparency = ignoreTransparency;
    if (job->size == 0)
        return Status::Fail(ErrorCode::Truncated, "png: the file is empty");
    job->png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), OnPngReadError, OnPngReadWarning);
    if (!job->png)
        return Status::Fail(ErrorCode::OutOfMemory, "png: cannot start the decoder");
    ReadCloser closer{job.get()};
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return Status::Fail(ErrorCode::OutOfMemory, "png: cannot start the decoder");

    if (!RunReadStep(*job, ReadInfoStep))
        return ReadFailure(*job);
    if (!ignoreTransparency && HasImpossibleColourKey(job->png, job->info)) {
        retryWithoutTransparency = true;
        return Status::Ok();
    }
    std::vector<uint8_t> profile = ReadProfile(job->png, job->info);
    const uint32_t width = png_get_image_width(job->png, job->info);
    const uint32_t height = png_get_image_height(job->png, job->info);
    if (Status s = CheckDimensions("png", width, height, opt.maxPixels); !s)
        return s;
    uint64_t bitsPerPixel = 0, rowBits = 0, rawBytes = 0;
    const bool counted = CheckedMul(png_get_bit_depth(job->png, job->info),
                                    png_get_channels(job->png, job->info), bitsPerPixel) &&
                         CheckedMul(width, bitsPerPixel, rowBits) &&
                         CheckedMul((rowBits + 7) / 8, height, rawBytes);
    if (!counted || rawBytes / kMaxInflateRatio > job->size)
        return Status::Fail(ErrorCode::Truncated,
                            "png: " + std::to_string(job->size) + " bytes cannot hold " +
                                std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (!RunReadStep(*job, SetTransformsStep))
        return ReadFailure(*job);
    const int channels = png_get_channels(job->png, job->info);
    if ((channels != 3 && channels != 4) || png_get_bit_depth(job->png, job->info) != 8 ||
        png_get_rowbytes(job->png, job->info) != size_t{width} * channels)
        return Status::Fail(ErrorCode::Library, "png: the decoder gave an unexpected layout");

    const bool withAlpha = channels == 4;
    if (Status s = out.Allocate(width, height, withAlpha, opt.maxPixels); !s)
        return s;
    std::vector<uint8_t> rgbaRow(withAlpha ? size_t{width} * 4 : 0);
    job->image = &out;
    job->height = height;
    job->rgbaRow = withAlpha ? rgbaRow.data() : nullptr;
    job->options = &opt;
    if (!RunReadStep(*job, ReadRowsStep)) {
        out.Clear();
        return ReadFailure(*job);
    }
    if (job->stage == ReadStage::Cancelled) {
        out.Clear();
        return Status::Fail(ErrorCode::Cancelled,
                            "png: decoding given up in row " + std::to_string(job->row + 1));
    }
    out.Meta().iccProfile = std::move(profile);
    ReadMetadata(job->png, job->info, out.Meta());
    return Status::Ok();
}

Status DecodePngUnguarded(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    bool retry = false;
    Status s = DecodePngOnce(in, opt, false, retry, out);
    if (s && retry)
        s = DecodePngOnce(in, opt, true, retry, out);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Band decoding

void ReadBandStep(PngReadJob& job)
{
    job.stage = ReadStage::Rows;
    for (uint32_t i = 0; i < job.bandCount; ++i, ++job.row)
        png_read_row(job.png, job.bandRows[i], nullptr);
    if (job.row == job.height) {
        job.stage = ReadStage::End;
        png_read_end(job.png, nullptr);
    }
}

// A file without interlacing or transparency read row by row from the disk, as DecodePng reads
// it: the same checks, the same pixels, the same reasons when it is damaged or ends early.
class PngBands final : public BandSource {
public:
    PngBands(std::FILE* file, uint64_t fileSize, const DecodeOptions& opt, HeldBytes* held)
        : m_file(file), m_options(opt), m_meter(held), m_job(std::make_unique<PngReadJob>())
    {
        m_job->file = file;
        m_job->size = size_t(fileSize);
        m_job->nextChunk = 8;  // after the signature
        m_job->options = &m_options;
    }
    ~PngBands() override
    {
        if (m_job->png)
            png_destroy_read_struct(&m_job->png, &m_job->info, nullptr);
        std::fclose(m_file);
    }
    PngBands(const PngBands&) = delete;
    PngBands& operator=(const PngBands&) = delete;

    // Reads the header; false (nothing said) when the whole decoder is to read the file:
    // interlaced, with alpha or a colour key, a grey profile, or anything it refuses.
    bool Open(uint64_t maxPixels)
    {
        PngReadJob& job = *m_job;
        if (job.size == 0)
            return false;
        job.png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngReadError, OnPngReadWarning);
        if (!job.png)
            return false;
        job.info = png_create_info_struct(job.png);
        if (!job.info || !RunReadStep(job, ReadInfoStep) ||
            png_get_valid(job.png, job.info, PNG_INFO_tRNS) ||
            png_get_interlace_type(job.png, job.info) != PNG_INTERLACE_NONE)
            return false;
        const uint32_t width = png_get_image_width(job.png, job.info);
        const uint32_t height = png_get_image_height(job.png, job.info);
        uint64_t bitsPerPixel = 0, rowBits = 0, rawBytes = 0;
        if (!CheckDimensions("png", width, height, maxPixels) ||
            !CheckedMul(png_get_bit_depth(job.png, job.info), png_get_channels(job.png, job.info),
                        bitsPerPixel) ||
            !CheckedMul(width, bitsPerPixel, rowBits) ||
            !CheckedMul((rowBits + 7) / 8, height, rawBytes) ||
            rawBytes / kMaxInflateRatio > job.size)
            return false;
        m_info.meta.iccProfile = ReadProfile(job.png, job.info);
        std::vector<uint8_t>& profile = m_info.meta.iccProfile;
        if (!profile.empty()) {
            // As the whole decode settles it: a grey profile needs every pixel seen first.
            const ProfileKind kind = InspectProfile(profile.data(), profile.size());
            if (kind == ProfileKind::Grey)
                return false;
            if (kind != ProfileKind::Rgb)
                profile.clear();
        }
        if (!RunReadStep(job, SetTransformsStep) || png_get_channels(job.png, job.info) != 3 ||
            png_get_bit_depth(job.png, job.info) != 8 ||
            png_get_rowbytes(job.png, job.info) != size_t{width} * 3)
            return false;
        ReadMetadata(job.png, job.info, m_info.meta);
        FitMetadataToSize(m_info.meta, width, height);
        m_info.width = m_info.sourceWidth = width;
        m_info.height = m_info.sourceHeight = height;
        job.height = height;
        // libpng's own rows: the row being read and the one before it, unfiltered.
        m_working.Reset(m_meter, uint64_t(rowBits / 8 + 1) * 2 + 65536);
        return true;
    }

    const BandInfo& Info() const override { return m_info; }

    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        if (m_failed)
            return m_failure;
        if (count > m_info.height - m_rowsRead)
            return Status::Fail(ErrorCode::Library, "png: more rows asked for than there are");
        if (m_options.IsCancelled()) {
            m_failed = true;
            m_failure = Status::Fail(ErrorCode::Cancelled, "png: decoding given up in row " +
                                                               std::to_string(m_rowsRead + 1));
            return m_failure;
        }
        m_job->bandRows = rgb;
        m_job->bandCount = count;
        if (!RunReadStep(*m_job, ReadBandStep)) {
            m_failed = true;
            m_failure = ReadFailure(*m_job);
            return m_failure;
        }
        m_rowsRead += count;
        return Status::Ok();
    }

private:
    std::FILE* m_file;
    DecodeOptions m_options;
    HeldBytes* m_meter;
    std::unique_ptr<PngReadJob> m_job;
    BandInfo m_info;
    HeldShare m_working;
    bool m_failed = false;
    Status m_failure;
};

// ---------------------------------------------------------------------------------------------
// Encoding

struct PngWriteJob {
    png_structp png;
    png_infop info;
    ByteWriter* out;
    uint32_t width;
    uint32_t height;
    const Metadata* meta;
    int level;
    int filters;
    uint8_t* rgbaRow;  // width * 4 bytes when the picture has alpha
    // The band WriteRowsStep writes:
    const uint8_t* const* bandRows;
    const uint8_t* const* bandAlpha;
    uint32_t bandCount;
    char* xmpText;  // the XMP packet ending in a NUL, which libpng measures; null for none
    bool writeFailed;
    char message[kMessageBytes];
};

[[noreturn]] void OnPngWriteError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngWriteJob*>(png_get_error_ptr(png));
    KeepMessage(job->message, message);
    png_longjmp(png, 1);
}

void WritePngData(png_structp png, png_bytep src, size_t n)
{
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    if (!WriteFromLibrary(*job->out, src, n)) {
        job->writeFailed = true;
        png_error(png, "the output refused the data");
    }
}

void FlushPngData(png_structp)
{
}

// The only place libpng's long jump lands while writing.
bool RunWriteStep(PngWriteJob& job, void (*step)(PngWriteJob&))
{
    if (setjmp(png_jmpbuf(job.png)) != 0)
        return false;
    step(job);
    return true;
}

void StartWriteStep(PngWriteJob& job)
{
    png_structp png = job.png;
    png_set_write_fn(png, &job, WritePngData, FlushPngData);
    // libpng refuses more than a million pixels a side unless told otherwise, a guard for
    // reading that says nothing of our own pictures (our reader lifts it too).
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    // A profile libpng finds fault with is left out instead of failing the file.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, job.info, job.width, job.height, 8,
                 job.rgbaRow ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, job.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, job.filters);
    png_set_compression_buffer_size(png, 128 * 1024);  // fewer, larger IDAT chunks
    const Metadata& meta = *job.meta;
    const std::vector<uint8_t>& profile = meta.iccProfile;
    if (!profile.empty() && profile.size() <= kMaxProfileBytes)
        png_set_iCCP(png, job.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                     png_uint_32(profile.size()));
    if (!meta.exif.empty())
        png_set_eXIf_1(png, job.info, png_uint_32(meta.exif.size()),
                       const_cast<png_bytep>(meta.exif.data()));
    if (job.xmpText) {
        png_text xmp{};
        xmp.compression = PNG_ITXT_COMPRESSION_NONE;
        xmp.key = const_cast<png_charp>(kXmpKeyword);
        xmp.text = job.xmpText;
        xmp.itxt_length = std::strlen(job.xmpText);
        xmp.lang = const_cast<png_charp>("");
        xmp.lang_key = const_cast<png_charp>("");
        png_set_text(png, job.info, &xmp, 1);
    }
    png_write_info(png, job.info);
}

void WriteRowsStep(PngWriteJob& job)
{
    for (uint32_t i = 0; i < job.bandCount; ++i) {
        if (!job.rgbaRow) {
            png_write_row(job.png, job.bandRows[i]);
            continue;
        }
        const uint8_t* rgb = job.bandRows[i];
        const uint8_t* alpha = job.bandAlpha[i];
        for (uint32_t x = 0; x < job.width; ++x) {
            std::memcpy(job.rgbaRow + size_t{x} * 4, rgb + size_t{x} * 3, 3);
            job.rgbaRow[size_t{x} * 4 + 3] = alpha[x];
        }
        png_write_row(job.png, job.rgbaRow);
    }
}

void FinishWriteStep(PngWriteJob& job)
{
    png_write_end(job.png, nullptr);
}

// The PNG encoder taking rows: the whole-picture encoder hands it the picture's rows.
class PngSink final : public BandSink {
public:
    PngSink(const EncodeOptions& opt, ByteWriter& out) : m_options(opt), m_out(out) {}
    ~PngSink() override
    {
        if (m_job && m_job->png)
            png_destroy_write_struct(&m_job->png, &m_job->info);
    }
    PngSink(const PngSink&) = delete;
    PngSink& operator=(const PngSink&) = delete;

    Status Start(const BandInfo& info) override
    {
        if (Status s = CheckPngSize(info.width, info.height); !s)
            return s;
        m_meta = info.meta;
        m_job = std::make_unique<PngWriteJob>();
        PngWriteJob& job = *m_job;
        job.out = &m_out;
        job.width = info.width;
        job.height = info.height;
        job.meta = &m_meta;
        const EncodeOptions& opt = m_options;
        if (opt.pngLevel >= 0) {
            job.level = std::min(opt.pngLevel, 9);
            job.filters = job.level == 0                ? PNG_FILTER_NONE  // stored: no gain
                          : job.level >= kThoroughLevel ? PNG_ALL_FILTERS
                                                        : kDefaultFilters;
        } else if (opt.effort > 0) {
            // Effort is the zlib level, with every filter tried once the level has lazy
            // matching.
            job.level = std::min(opt.effort, 9);
            job.filters = job.level >= kAdaptiveFilterEffort ? PNG_ALL_FILTERS : kDefaultFilters;
        } else {
            job.level = kDefaultLevel;
            job.filters = kDefaultFilters;
        }
        // libpng takes the text's length from its terminating NUL, whatever the length says.
        m_xmpText.assign(m_meta.xmp.begin(), m_meta.xmp.end());
        job.xmpText = m_xmpText.empty() ? nullptr : m_xmpText.data();
        m_rgbaRow.resize(info.alpha ? size_t{info.width} * 4 : 0);
        job.rgbaRow = info.alpha ? m_rgbaRow.data() : nullptr;
        job.png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngWriteError, IgnorePngWarning);
        if (!job.png)
            return Status::Fail(ErrorCode::OutOfMemory, "png: cannot start the encoder");
        job.info = png_create_info_struct(job.png);
        if (!job.info)
            return Status::Fail(ErrorCode::OutOfMemory, "png: cannot start the encoder");
        return Run(StartWriteStep);
    }

    Status WriteRows(uint32_t count, const uint8_t* const* rgb,
                     const uint8_t* const* alpha) override
    {
        m_job->bandRows = rgb;
        m_job->bandAlpha = alpha;
        m_job->bandCount = count;
        return Run(WriteRowsStep);
    }

    Status Finish() override { return Run(FinishWriteStep); }

private:
    Status Run(void (*step)(PngWriteJob&))
    {
        if (m_failed)
            return Status::Fail(ErrorCode::Library, "png: the encoder stopped before");
        if (RunWriteStep(*m_job, step))
            return Status::Ok();
        m_failed = true;
        if (m_job->writeFailed)
            return Status::Fail(ErrorCode::Io,
                                "png: cannot write the file" + WriteFailureText(m_out));
        return Status::Fail(ErrorCode::Library, "png: " + LowerFirst(m_job->message));
    }

    EncodeOptions m_options;
    ByteWriter& m_out;
    Metadata m_meta;
    std::string m_xmpText;
    std::vector<uint8_t> m_rgbaRow;
    std::unique_ptr<PngWriteJob> m_job;
    bool m_failed = false;
};

Status EncodePngUnguarded(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "png: no picture to write");
    PngSink sink(opt, out);
    return WriteThroughSink(image, sink);
}

}  // namespace

Status DecodePng(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("png", out, [&] { return DecodePngUnguarded(in, opt, out); });
}

std::unique_ptr<BandSource> OpenPngBands(std::FILE* file, uint64_t fileSize,
                                         const DecodeOptions& opt, HeldBytes* held,
                                         uint64_t maxPixels)
{
    return MakeOpenedBands<PngBands>(file, std::fclose, fileSize, opt, held, maxPixels);
}

std::unique_ptr<BandSink> MakePngSink(const EncodeOptions& opt, ByteWriter& out)
{
    return std::make_unique<PngSink>(opt, out);
}

Status CheckPngSize(uint32_t width, uint32_t height)
{
    return CheckSides("png", width, height, kMaxPngSide);
}

Status EncodePng(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("png", [&] { return EncodePngUnguarded(image, opt, out); });
}

}  // namespace imaging
