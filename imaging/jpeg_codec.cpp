// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG reading and writing through libjpeg-turbo: baseline, progressive, grey, CMYK and YCCK,
// EXIF orientation and reduced-size decoding on the way in; RGB at 4:2:0 on the way out.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE without including stdio
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include <cerrno>
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"
#include "imaging/exif_preview.h"
#include "imaging/file_rows.h"
#include "imaging/format_registry.h"
#include "imaging/jpeg_scans.h"
#include "imaging/jpeg_thumbnail.h"
#include "imaging/large_pages.h"

namespace imaging {

namespace {

// A progressive file costs a pass over its blocks per scan. Encoders use about a dozen scans;
// hundreds only serve to make decoding take forever.
constexpr int kMaxScans = 500;

// The work of decoding a file of several scans, bounded before it starts: scans x pixels.
// Encoders write 10 scans for a colour picture (libjpeg's progression) and rarely more than
// 20, so this admits the largest picture we take (kMaxPixels) with 16 scans, a 100-megapixel
// camera frame with 42 and a 24-megapixel photograph with 178, while a small file that makes
// 16000 x 16000 pixels go through hundreds of scans is refused at once.
constexpr uint64_t kMaxScanPixels = uint64_t{1} << 32;

// A file of several scans keeps every coefficient of the picture until the last scan:
// 2 bytes for each of 64 per block and component. 1 GiB holds a 170-megapixel picture with
// full-resolution colour, or the largest we take (kMaxPixels) with the usual halved colour.
constexpr uint64_t kMaxCoefficientBytes = uint64_t{1} << 30;

// The sparsest legal JPEG spends at least one bit per 8 x 8 block of one component, and a
// component sampled 1 x 1 beside a 4 x 4 one has a block per 32 x 32 pixels: 1024 pixels a
// bit. A file claiming more pixels than that cannot hold them, and is refused before the
// picture is allocated.
constexpr uint64_t kMaxPixelsPerByte = 8 * 1024;

// The largest side libjpeg writes.
constexpr uint32_t kMaxEncodeSide = JPEG_MAX_DIMENSION;

// Rows handed to libjpeg per call; also the height of the strip used for CMYK and turning.
constexpr uint32_t kStripRows = 16;

constexpr size_t kOutputBufferBytes = 64 * 1024;

enum class JpegFailure { None, Library, DataEnded, TooManyScans, WriteFailed, Cancelled };

// libjpeg's error manager with what we need to leave it by a long jump. Plain data only.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    JpegFailure failure;
    int code;         // libjpeg's message code for Library failures
    bool dataEnded;   // libjpeg reached the end of the data and made up an end marker
    bool endIsFatal;  // in the header, or with several scans (some of them may be missing)
    char message[JMSG_LENGTH_MAX];
};

JpegErrors& ErrorsOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<JpegErrors*>(cinfo->err);
}

[[noreturn]] void LeaveWith(j_common_ptr cinfo, JpegFailure failure)
{
    JpegErrors& errors = ErrorsOf(cinfo);
    errors.failure = failure;
    std::longjmp(errors.jump, 1);
}

[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    JpegErrors& errors = ErrorsOf(cinfo);
    errors.code = errors.mgr.msg_code;
    (*errors.mgr.format_message)(cinfo, errors.message);
    LeaveWith(cinfo, JpegFailure::Library);
}

// Warnings are not printed. Corrupt entropy data still yields a picture, as in every viewer,
// but data that ends before the picture does is a failure: libjpeg would pad it with grey.
// The end of the data alone does not prove that: libjpeg reads ahead, so a file that merely
// lacks its end marker warns too. Only when the decoder then needs bits that are not there
// (it reports hitting a marker) is the picture incomplete. With several scans, a missing
// scan cannot be told from a missing end marker, so there the end of the data is enough.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    JpegErrors& errors = ErrorsOf(cinfo);
    if (level >= 0)
        return;  // trace output
    ++errors.mgr.num_warnings;
    if (errors.mgr.msg_code == JWRN_JPEG_EOF) {
        errors.dataEnded = true;
        if (errors.endIsFatal)
            LeaveWith(cinfo, JpegFailure::DataEnded);
    } else if (errors.mgr.msg_code == JWRN_HIT_MARKER && errors.dataEnded) {
        LeaveWith(cinfo, JpegFailure::DataEnded);
    }
}

void IgnoreJpegOutput(j_common_ptr)
{
}

// libjpeg's progress manager with the number of scans the file may have, and the options that
// say whether the caller still waits for the picture.
struct ScanLimit {
    jpeg_progress_mgr mgr;
    int maxScans;
    const DecodeOptions* options;
};

// Stops a file that turns out to have more scans than its budget allows (the scans counted
// before decoding are a cheap estimate; this is the bound).
void OnJpegProgress(j_common_ptr cinfo)
{
    const auto* limit = reinterpret_cast<const ScanLimit*>(cinfo->progress);
    if (limit->options && limit->options->IsCancelled())
        LeaveWith(cinfo, JpegFailure::Cancelled);
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > limit->maxScans)
        LeaveWith(cinfo, JpegFailure::TooManyScans);
}

// The number of scans (SOS markers) in the file, found by walking its markers and skipping
// each scan's entropy-coded data: a pass over the bytes, no decoding.
int CountScans(const uint8_t* data, size_t size)
{
    int scans = 0;
    size_t i = 2;  // after SOI
    while (i + 1 < size) {
        if (data[i] != 0xff || data[i + 1] == 0xff) {
            ++i;  // fill bytes, or garbage between segments, which libjpeg skips as well
            continue;
        }
        const uint8_t marker = data[i + 1];
        if (marker == 0xd9)  // EOI
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;  // no length follows
            continue;
        }
        if (i + 3 >= size)
            break;
        i += 2 + size_t{LoadU16BE(data + i + 2)};
        if (marker != 0xda)
            continue;
        ++scans;
        // Entropy-coded data ends at the first 0xff followed by neither a stuffed zero nor a
        // restart marker.
        while (i + 1 < size) {
            const void* mark = std::memchr(data + i, 0xff, size - 1 - i);
            if (!mark) {
                i = size - 1;
                break;
            }
            i = size_t(static_cast<const uint8_t*>(mark) - data);
            const uint8_t next = data[i + 1];
            if (next != 0x00 && (next < 0xd0 || next > 0xd7))
                break;
            ++i;
        }
    }
    return scans;
}

void SetUpErrors(JpegErrors& errors, jpeg_error_mgr*& slot)
{
    slot = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = OnJpegError;
    errors.mgr.emit_message = OnJpegMessage;
    errors.mgr.output_message = IgnoreJpegOutput;
}

Status LibraryStatus(const JpegErrors& errors)
{
    const std::string text = "jpeg: " + LowerFirst(errors.message);
    switch (errors.code) {
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_ARITH_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
        return Status::Fail(ErrorCode::Unsupported, text);
    case JERR_OUT_OF_MEMORY:
        return Status::Fail(ErrorCode::OutOfMemory, text);
    case JERR_INPUT_EMPTY:
        return Status::Fail(ErrorCode::Truncated, "jpeg: the file is empty");
    case JERR_IMAGE_TOO_BIG:
        return Status::Fail(ErrorCode::TooLarge, text);
    default:
        return Status::Fail(ErrorCode::Corrupt, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding

// Everything the guarded decoding steps touch. Plain data, so that a long jump out of libjpeg
// skips no destructor.
struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    ScanLimit progress;
    const uint8_t* data;
    size_t size;
    // A band of rows to read (band decoding):
    uint8_t* const* bandRows;
    uint32_t bandCount;
    // Filled in between the steps:
    Image* image;
    int orientation;
    bool cmyk;
    bool invertedCmyk;                 // Adobe writes CMYK with 0 meaning full ink
    const CmykConverter* cmykProfile;  // CMYK through the file's profile; null: the formula
    JOCTET* profile;                   // the embedded ICC profile (malloc'd by libjpeg)
    unsigned profileSize;
};

using DecodeStep = void (*)(DecodeJob&);

// The only place libjpeg's long jump lands while decoding.
bool RunDecodeStep(DecodeJob& job, DecodeStep step)
{
    if (setjmp(job.errors.jump) != 0)
        return false;
    step(job);
    return true;
}

void ReadHeaderStep(DecodeJob& job)
{
    jpeg_create_decompress(&job.cinfo);
    job.progress.mgr.progress_monitor = OnJpegProgress;
    job.progress.maxScans = kMaxScans;
    job.cinfo.progress = &job.progress.mgr;
    jpeg_mem_src(&job.cinfo, job.data, static_cast<unsigned long>(job.size));
    jpeg_save_markers(&job.cinfo, JPEG_APP0 + 1, 0xffff);  // EXIF and XMP
    jpeg_save_markers(&job.cinfo, JPEG_APP0 + 2, 0xffff);  // the ICC profile's chunks
    jpeg_read_header(&job.cinfo, TRUE);
    // A damaged profile is no reason to refuse the picture: it is then left out.
    if (!jpeg_read_icc_profile(&job.cinfo, &job.profile, &job.profileSize)) {
        job.profile = nullptr;
        job.profileSize = 0;
    }
}

void CalcOutputStep(DecodeJob& job)
{
    jpeg_calc_output_dimensions(&job.cinfo);
}

// Turns a row of C, M, Y, K into R, G, B in place, the naive way: R = (255-C)(255-K)/255.
void CmykToRgb(uint8_t* row, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + size_t{x} * 4;
        // Inverted data already holds 255-C and 255-K.
        const unsigned k = inverted ? p[3] : 255u - p[3];
        uint8_t rgb[3];
        for (int i = 0; i < 3; ++i) {
            const unsigned c = inverted ? p[i] : 255u - p[i];
            const unsigned t = c * k + 128;
            rgb[i] = uint8_t((t + (t >> 8)) >> 8);  // c * k / 255, rounded
        }
        uint8_t* q = row + size_t{x} * 3;  // never ahead of the pixel being read
        q[0] = rgb[0];
        q[1] = rgb[1];
        q[2] = rgb[2];
    }
}

void DecodeRowsStep(DecodeJob& job)
{
    j_decompress_ptr cinfo = &job.cinfo;
    jpeg_start_decompress(cinfo);
    const uint32_t width = cinfo->output_width;
    const uint32_t height = cinfo->output_height;
    if (!job.cmyk && job.orientation == 1) {
        // Straight into the picture's rows.
        JSAMPROW rows[kStripRows];
        while (cinfo->output_scanline < height) {
            const uint32_t first = cinfo->output_scanline;
            const uint32_t count = std::min(kStripRows, height - first);
            for (uint32_t i = 0; i < count; ++i)
                rows[i] = job.image->Row(first + i);
            jpeg_read_scanlines(cinfo, rows, count);
        }
    } else {
        JSAMPARRAY strip =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                        width * cinfo->output_components, kStripRows);
        JSAMPARRAY converted = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                           JPOOL_IMAGE, width * 3, 1);
        while (cinfo->output_scanline < height) {
            const uint32_t first = cinfo->output_scanline;
            const uint32_t count = std::min(kStripRows, height - first);
            uint32_t done = 0;
            while (done < count)
                done += jpeg_read_scanlines(cinfo, strip + done, count - done);
            for (uint32_t i = 0; i < count; ++i) {
                JSAMPROW row = strip[i];
                if (job.cmykProfile) {
                    job.cmykProfile->Convert(row, converted[0], width);
                    row = converted[0];
                } else if (job.cmyk) {
                    CmykToRgb(row, width, job.invertedCmyk);
                }
                PlaceStoredRow(*job.image, row, nullptr, first + i, width, height, job.orientation);
            }
        }
    }
    // jpeg_finish_decompress is left out on purpose: it would read on to the end marker, and
    // damage after the last scan should not cost a complete picture.
}

// Closes the libjpeg decoder whatever way decoding ends.
struct DecompressCloser {
    DecodeJob* job;
    ~DecompressCloser()
    {
        jpeg_destroy_decompress(&job->cinfo);
        std::free(job->profile);
    }
};

// The EXIF block (without its "Exif\0\0") and the XMP packet of the APP1 segments; the
// first of each counts.
void ReadMetadata(const jpeg_decompress_struct& cinfo, Metadata& meta)
{
    static const char kExif[] = "Exif\0";                       // with the terminator: "Exif\0\0"
    static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";  // with its terminator
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        if (meta.exif.empty() && m->data_length > sizeof kExif &&
            std::memcmp(m->data, kExif, sizeof kExif) == 0)
            meta.exif.assign(m->data + sizeof kExif, m->data + m->data_length);
        else if (meta.xmp.empty() && m->data_length > sizeof kXmp &&
                 std::memcmp(m->data, kXmp, sizeof kXmp) == 0)
            meta.xmp.assign(m->data + sizeof kXmp, m->data + m->data_length);
    }
}

int FindOrientation(const jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        const int orientation = ReadExifOrientation(m->data, m->data_length);
        if (orientation != 1)
            return orientation;
    }
    return 1;
}

// The refusal of a file with more scans than its size allows. `scans` is how many it has, or
// 0 when decoding met one too many without knowing the total.
Status ScanBudgetFailure(const jpeg_decompress_struct& cinfo, int maxScans, int scans)
{
    const std::string count =
        scans > 0 ? std::to_string(scans) : "more than " + std::to_string(maxScans);
    if (maxScans >= kMaxScans)
        return Status::Fail(ErrorCode::Corrupt, "jpeg: " + count +
                                                    " scans in a progressive file, more than the " +
                                                    std::to_string(kMaxScans) + " we decode");
    return Status::Fail(ErrorCode::TooLarge, "jpeg: " + count + " scans over " +
                                                 std::to_string(cinfo.image_width) + " x " +
                                                 std::to_string(cinfo.image_height) +
                                                 " pixels are more work than we decode (at most " +
                                                 std::to_string(maxScans) + " scans at this size)");
}

// The scans a file of its size may have (CheckScanBudget's bound, before counting them); none
// for a size too large to multiply.
int MaxScansFor(uint32_t width, uint32_t height)
{
    uint64_t pixels = 0;
    if (!CheckedMul(width, height, pixels))
        return 0;
    const uint64_t allowed = kMaxScanPixels / std::max<uint64_t>(pixels, 1);
    return static_cast<int>(std::min<uint64_t>(allowed, kMaxScans));
}

// Whether the coefficients that a file of several scans keeps until its last scan (`bytes` of
// them) stay within what we allow.
bool CoefficientsFit(const jpeg_decompress_struct& cinfo, uint64_t& bytes)
{
    bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        uint64_t blocks = 0, componentBytes = 0;
        if (!CheckedMul(comp.width_in_blocks, comp.height_in_blocks, blocks) ||
            !CheckedMul(blocks, DCTSIZE2 * sizeof(JCOEF), componentBytes) ||
            !CheckedAdd(bytes, componentBytes, bytes))
            return false;
    }
    return bytes <= kMaxCoefficientBytes;
}

// Bounds the work and memory of a file of several scans before any of it is decoded: the
// scans it holds times its pixels, and the coefficients it keeps. Sets the scan limit that
// the progress monitor enforces while decoding.
Status CheckScanBudget(DecodeJob& job)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (!jpeg_has_multiple_scans(&cinfo))
        return Status::Ok();
    job.progress.maxScans = MaxScansFor(cinfo.image_width, cinfo.image_height);
    const int scans = CountScans(job.data, job.size);
    if (scans > job.progress.maxScans)
        return ScanBudgetFailure(cinfo, job.progress.maxScans, scans);
    uint64_t coefficientBytes = 0;
    if (!CoefficientsFit(cinfo, coefficientBytes))
        return Status::Fail(
            ErrorCode::TooLarge,
            "jpeg: a file of several scans of " + std::to_string(cinfo.image_width) + " x " +
                std::to_string(cinfo.image_height) + " pixels needs " +
                std::to_string(coefficientBytes >> 20) + " MiB of coefficients, more than the " +
                std::to_string(kMaxCoefficientBytes >> 20) + " MiB we allow");
    return Status::Ok();
}

Status DecodeFailure(const DecodeJob& job, bool inHeader)
{
    const jpeg_decompress_struct& cinfo = job.cinfo;
    switch (job.errors.failure) {
    case JpegFailure::DataEnded:
        if (inHeader)
            return Status::Fail(ErrorCode::Truncated, "jpeg: data ends early, in the header");
        if (cinfo.output_scanline == 0 && cinfo.progressive_mode)
            return Status::Fail(ErrorCode::Truncated, "jpeg: data ends early, in scan " +
                                                          std::to_string(cinfo.input_scan_number));
        return Status::Fail(ErrorCode::Truncated, "jpeg: data ends early, in row " +
                                                      std::to_string(cinfo.output_scanline + 1) +
                                                      " of " + std::to_string(cinfo.output_height));
    case JpegFailure::Cancelled:
        return Status::Fail(ErrorCode::Cancelled, "jpeg: decoding given up");
    case JpegFailure::TooManyScans:
        return ScanBudgetFailure(cinfo, job.progress.maxScans, 0);
    case JpegFailure::Library:
        return LibraryStatus(job.errors);
    default:
        return Status::Fail(ErrorCode::Library, "jpeg: the decoder stopped without a reason");
    }
}

// The smallest of 1/8, 1/4, 1/2 that still fills the box once fitted into it keeping the
// aspect: the reduced picture must reach the box's width or its height (whichever side limits
// the fit). 1 when no reduction serves.
unsigned PickScaleDenominator(uint32_t width, uint32_t height, uint32_t boxWidth,
                              uint32_t boxHeight)
{
    for (unsigned denom : {8u, 4u, 2u}) {
        const uint32_t w = (width + denom - 1) / denom;
        const uint32_t h = (height + denom - 1) / denom;
        if (w >= boxWidth || h >= boxHeight)
            return denom;
    }
    return 1;
}

// Lets libjpeg decode at the reduced size the options allow. The box is given for the upright
// picture; libjpeg scales the stored one.
void SetReducedScale(jpeg_decompress_struct& cinfo, const DecodeOptions& opt, int orientation)
{
    if (opt.minWidth == 0 || opt.minHeight == 0)
        return;
    const bool swapSides = OrientationSwapsSides(orientation);
    const uint32_t boxWidth = swapSides ? opt.minHeight : opt.minWidth;
    const uint32_t boxHeight = swapSides ? opt.minWidth : opt.minHeight;
    cinfo.scale_num = 1;
    cinfo.scale_denom =
        PickScaleDenominator(cinfo.image_width, cinfo.image_height, boxWidth, boxHeight);
}

// `smoothing` off keeps libjpeg from making up the coefficients of scans that are not in the
// data (its block smoothing), for a file whose left-out scans do not change the picture.
Status DecodeJpegUnguarded(ByteReader& in, const DecodeOptions& opt, Image& out,
                           bool smoothing = true)
{
    auto job = std::make_unique<DecodeJob>();  // value-initialised: all zero
    job->data = in.Data() + in.Position();
    job->size = in.Remaining();
    job->progress.options = &opt;
    job->orientation = 1;
    job->errors.endIsFatal = true;
    SetUpErrors(job->errors, job->cinfo.err);
    DecompressCloser closer{job.get()};
    jpeg_decompress_struct& cinfo = job->cinfo;

    if (!RunDecodeStep(*job, ReadHeaderStep))
        return DecodeFailure(*job, true);
    if (Status s = CheckDimensions("jpeg", cinfo.image_width, cinfo.image_height, opt.maxPixels);
        !s)
        return s;
    uint64_t pixels = 0;
    if (!CheckedMul(cinfo.image_width, cinfo.image_height, pixels) ||
        pixels / kMaxPixelsPerByte > job->size)
        return Status::Fail(ErrorCode::Truncated,
                            "jpeg: " + std::to_string(job->size) + " bytes cannot hold " +
                                std::to_string(cinfo.image_width) + " x " +
                                std::to_string(cinfo.image_height) + " pixels");

    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        job->cmyk = true;
        job->invertedCmyk = cinfo.saw_Adobe_marker;
        break;
    default:
        return Status::Fail(ErrorCode::Unsupported,
                            "jpeg: " + std::to_string(cinfo.num_components) +
                                " colour components of unknown meaning are not supported");
    }
    if (Status s = CheckScanBudget(*job); !s)
        return s;
    std::vector<uint8_t> profile;
    if (job->profile)
        profile.assign(job->profile, job->profile + job->profileSize);
    std::unique_ptr<CmykConverter> cmykProfile;
    if (job->cmyk && !profile.empty()) {
        // Through the profile when it is a usable CMYK one; the pixels are sRGB after that.
        cmykProfile = CmykConverter::Create(profile, job->invertedCmyk);
        job->cmykProfile = cmykProfile.get();
        profile.clear();
    }
    cinfo.dct_method = JDCT_ISLOW;
    if (opt.applyOrientation)
        job->orientation = FindOrientation(cinfo);
    const bool swapSides = OrientationSwapsSides(job->orientation);
    SetReducedScale(cinfo, opt, job->orientation);
    cinfo.do_block_smoothing = smoothing ? TRUE : FALSE;
    if (!RunDecodeStep(*job, CalcOutputStep))
        return DecodeFailure(*job, true);
    job->errors.endIsFatal = jpeg_has_multiple_scans(&cinfo);

    const uint32_t width = cinfo.output_width;
    const uint32_t height = cinfo.output_height;
    if (Status s = out.Allocate(swapSides ? height : width, swapSides ? width : height, false,
                                opt.maxPixels);
        !s)
        return s;
    // A reduced decode still lays out like the full picture (thumbnail rectangles).
    out.SetSourceSize(swapSides ? cinfo.image_height : cinfo.image_width,
                      swapSides ? cinfo.image_width : cinfo.image_height);
    job->image = &out;
    if (!RunDecodeStep(*job, DecodeRowsStep)) {
        out.Clear();
        return DecodeFailure(*job, false);
    }
    out.Meta().iccProfile = std::move(profile);
    ReadMetadata(cinfo, out.Meta());
    return Status::Ok();
}

// ---------------------------------------------------------------------------------------------
// Band decoding

void StartRowsStep(DecodeJob& job)
{
    jpeg_start_decompress(&job.cinfo);
}

void ReadBandStep(DecodeJob& job)
{
    uint32_t done = 0;
    while (done < job.bandCount)
        done += jpeg_read_scanlines(&job.cinfo, const_cast<JSAMPARRAY>(job.bandRows + done),
                                    job.bandCount - done);
}

// A file decoded row by row, as DecodeJpeg decodes it: the same checks, the same pixels, the
// same reasons when the data is damaged or ends early. The file's bytes are read whole, as
// DecodeJpeg reads them (libjpeg decodes damaged data differently as its input buffer runs low;
// a mapping would end the program should the file shrink meanwhile): they are small beside the
// pixels they make.
class JpegBands final : public BandSource {
public:
    JpegBands(int fd, uint64_t fileSize, const DecodeOptions& opt, HeldBytes* held)
        : m_fd(fd), m_fileSize(size_t(fileSize)), m_options(opt), m_meter(held),
          m_job(std::make_unique<DecodeJob>())
    {
        m_job->progress.options = &m_options;
        m_job->orientation = 1;
        m_job->errors.endIsFatal = true;
        SetUpErrors(m_job->errors, m_job->cinfo.err);
    }
    ~JpegBands() override
    {
        jpeg_destroy_decompress(&m_job->cinfo);
        std::free(m_job->profile);
        ::close(m_fd);
    }
    JpegBands(const JpegBands&) = delete;
    JpegBands& operator=(const JpegBands&) = delete;

    // Reads the header; false (nothing said) when the file is one the whole decoder is to read:
    // CMYK, a grey profile, or anything it refuses, which it then names. The rows come in
    // stored order, with the orientation the picture needs in Info(). A file of several scans has
    // its scans counted before any is decoded, as DecodeJpeg counts them; libjpeg then holds its
    // coefficients until the last scan, and the rows come from them.
    bool Open(uint64_t maxPixels)
    {
        if (!ReadFile() || SniffFormat(m_bytes.data(), m_bytes.size()) != ImageType::Jpeg ||
            !RunDecodeStep(*m_job, ReadHeaderStep) || !CheckScanBudget(*m_job))
            return false;
        DecodeJob& job = *m_job;
        jpeg_decompress_struct& cinfo = job.cinfo;
        uint64_t pixels = 0;
        if (!CheckDimensions("jpeg", cinfo.image_width, cinfo.image_height, maxPixels) ||
            !CheckedMul(cinfo.image_width, cinfo.image_height, pixels) ||
            pixels / kMaxPixelsPerByte > job.size)
            return false;
        const J_COLOR_SPACE space = cinfo.jpeg_color_space;
        if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB)
            return false;
        if (m_options.applyOrientation)
            m_info.orientation = FindOrientation(cinfo);
        cinfo.out_color_space = JCS_RGB;
        cinfo.dct_method = JDCT_ISLOW;
        if (job.profile)
            m_info.meta.iccProfile.assign(job.profile, job.profile + job.profileSize);
        std::vector<uint8_t>& profile = m_info.meta.iccProfile;
        if (!profile.empty()) {
            // As the whole decode settles it: a grey profile needs every pixel seen first.
            const ProfileKind kind = InspectProfile(profile.data(), profile.size());
            if (kind == ProfileKind::Grey)
                return false;
            if (kind != ProfileKind::Rgb)
                profile.clear();
        }
        cinfo.do_block_smoothing = TRUE;
        if (!RunDecodeStep(job, CalcOutputStep))
            return false;
        job.errors.endIsFatal = jpeg_has_multiple_scans(&cinfo);  // see OnJpegMessage
        m_info.width = cinfo.output_width;
        m_info.height = cinfo.output_height;
        m_info.sourceWidth = cinfo.image_width;
        m_info.sourceHeight = cinfo.image_height;
        ReadMetadata(cinfo, m_info.meta);
        FitMetadataToSize(m_info.meta, m_info.width, m_info.height);
        // What libjpeg works in, by its own layout: the coefficients of a file of several
        // scans; else about two rows of blocks of every component, the colour upsampled.
        uint64_t working = uint64_t(m_info.width) * 3 * 2 * 2 * DCTSIZE * cinfo.max_v_samp_factor;
        uint64_t coefficients = 0;
        if (jpeg_has_multiple_scans(&cinfo) && CoefficientsFit(cinfo, coefficients))
            working += coefficients;
        m_working.Reset(m_meter, working);
        return true;
    }

    const BandInfo& Info() const override { return m_info; }

    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        if (m_failed)
            return m_failure;
        if (count > m_info.height - m_rowsRead)
            return Status::Fail(ErrorCode::Library, "jpeg: more rows asked for than there are");
        // Started with the first rows (a file of several scans is decoded whole here), so that
        // a source opened only to be measured costs its header alone.
        if (!m_started && !RunDecodeStep(*m_job, StartRowsStep)) {
            m_failure = DecodeFailure(*m_job, false);
            m_failed = true;
            return m_failure;
        }
        m_started = true;
        m_job->bandRows = rgb;
        m_job->bandCount = count;
        if (!RunDecodeStep(*m_job, ReadBandStep)) {
            m_failure = DecodeFailure(*m_job, false);
            m_failed = true;
            return m_failure;
        }
        m_rowsRead += count;
        return Status::Ok();
    }

private:
    // What the file holds, as ReadPictureFile reads it: what is there when it shrinks meanwhile.
    bool ReadFile()
    {
        m_bytes.resize(m_fileSize);
        bool failed = false;
        const size_t done = ReadFileUpTo(m_fd, 0, m_bytes.data(), m_bytes.size(), &failed);
        if (failed)
            return false;
        m_bytes.resize(done);
        m_file.Reset(m_meter, m_bytes.size());
        m_job->data = m_bytes.data();
        m_job->size = m_bytes.size();
        return !m_bytes.empty();
    }

    int m_fd;
    size_t m_fileSize;
    std::vector<uint8_t> m_bytes;
    HeldShare m_file;
    DecodeOptions m_options;
    HeldBytes* m_meter;
    std::unique_ptr<DecodeJob> m_job;
    HeldShare m_working;  // the decoder's own
    BandInfo m_info;
    bool m_started = false;
    bool m_failed = false;
    Status m_failure;
};

// ---------------------------------------------------------------------------------------------
// Thumbnails

// A preview larger than this is no camera's thumbnail; it is not decoded.
constexpr uint64_t kMaxPreviewPixels = uint64_t{1} << 22;

// The TIFF structure of the first EXIF segment among the saved markers.
bool FindExifBlock(const jpeg_decompress_struct& cinfo, const uint8_t*& tiff, size_t& size)
{
    static const char kExif[] = "Exif\0";  // with the terminator: "Exif\0\0"
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof kExif &&
            std::memcmp(m->data, kExif, sizeof kExif) == 0) {
            tiff = m->data + sizeof kExif;
            size = m->data_length - sizeof kExif;
            return true;
        }
    return false;
}

// Whether a preview of previewWidth x previewHeight can stand for a picture of width x height
// in a box: of the picture's shape within a pixel (a preview padded with bars to another shape
// is not the picture), and with at least the pixels the picture covers in the box.
bool PreviewServes(uint32_t previewWidth, uint32_t previewHeight, uint32_t width, uint32_t height,
                   uint32_t boxWidth, uint32_t boxHeight)
{
    const uint64_t across = uint64_t{previewWidth} * height;
    const uint64_t down = uint64_t{previewHeight} * width;
    if ((across > down ? across - down : down - across) > std::max(width, height))
        return false;
    const uint64_t neededWidth =
        std::min<uint64_t>({width, boxWidth, (uint64_t{boxHeight} * width + height - 1) / height});
    const uint64_t neededHeight =
        std::min<uint64_t>({height, boxHeight, (uint64_t{boxWidth} * height + width - 1) / width});
    return previewWidth >= neededWidth && previewHeight >= neededHeight;
}

// The camera's preview of the file whose header `job` read, when it serves the options' box:
// upright as the picture is, with the picture's profile and its size as the source size.
bool DecodeExifPreview(const DecodeJob& job, const DecodeOptions& opt, int orientation, Image& out)
{
    const jpeg_decompress_struct& cinfo = job.cinfo;
    const uint8_t* tiff = nullptr;
    size_t tiffSize = 0, offset = 0, length = 0;
    if (!FindExifBlock(cinfo, tiff, tiffSize) || !FindExifPreview(tiff, tiffSize, offset, length))
        return false;
    DecodeOptions previewOptions;
    previewOptions.maxPixels = kMaxPreviewPixels;
    previewOptions.applyOrientation = false;  // the picture's orientation counts, not its own
    previewOptions.cancel = opt.cancel;
    Image preview;
    ByteReader in(tiff + offset, length);
    if (!DecodeJpegUnguarded(in, previewOptions, preview))
        return false;
    // In the stored picture's orientation, as the preview is stored.
    const bool swapSides = OrientationSwapsSides(orientation);
    if (!PreviewServes(preview.Width(), preview.Height(), cinfo.image_width, cinfo.image_height,
                       swapSides ? opt.minHeight : opt.minWidth,
                       swapSides ? opt.minWidth : opt.minHeight))
        return false;
    if (!TurnUpright(orientation, preview))
        return false;
    preview.Meta() = Metadata{};
    if (job.profile)
        preview.Meta().iccProfile.assign(job.profile, job.profile + job.profileSize);
    preview.SetSourceSize(swapSides ? cinfo.image_height : cinfo.image_width,
                          swapSides ? cinfo.image_width : cinfo.image_height);
    out = std::move(preview);
    return true;
}

// The stream of the progressive file `layout` without the scans that cannot change the picture
// at the output size of `cinfo`: a component reduced to one pixel a block keeps only its
// average (DC) and needs none of its AC scans. False when nothing can be left out, or when the
// file leaves coefficients unfinished (libjpeg would then smooth them, and differently without
// the scans).
bool LeaveOutUnseenScans(const jpeg_decompress_struct& cinfo, const uint8_t* data,
                         const JpegLayout& layout, std::vector<uint8_t>& reduced)
{
    if (cinfo.num_components != layout.frameComponents || !LowCoefficientsComplete(layout))
        return false;
    const auto* ids = layout.frameComponentIds;
    const auto* idsEnd = ids + layout.frameComponents;
    bool averageOnly[4] = {};
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const auto* id = std::find(ids, idsEnd, uint8_t(comp.component_id));
        if (id == idsEnd)
            return false;
#if JPEG_LIB_VERSION >= 70
        averageOnly[id - ids] = comp.DCT_h_scaled_size == 1 && comp.DCT_v_scaled_size == 1;
#else
        averageOnly[id - ids] = comp.DCT_scaled_size == 1;
#endif
    }
    std::vector<bool> keep(layout.scans.size(), true);
    bool leftOut = false;
    for (size_t i = 0; i < layout.scans.size(); ++i) {
        const JpegScan& scan = layout.scans[i];
        if (scan.ss == 0)
            continue;  // averages, and their refinements
        // An AC scan has one component.
        if (averageOnly[std::find(ids, idsEnd, scan.componentIds[0]) - ids]) {
            keep[i] = false;
            leftOut = true;
        }
    }
    if (!leftOut)
        return false;
    reduced = KeepScans(data, layout, keep);
    return true;
}

// Whether the whole decode would take the file whose header `job` read (its size, the bytes
// that must hold it, the coefficients of several scans, colour or grey), before any shortcut is
// taken: a file it refuses gets no thumbnail from its preview either.
bool WholeDecodeWouldTake(DecodeJob& job, const DecodeOptions& opt)
{
    const jpeg_decompress_struct& cinfo = job.cinfo;
    const J_COLOR_SPACE space = cinfo.jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB)
        return false;  // CMYK goes through its own conversion
    uint64_t pixels = 0, coefficientBytes = 0;
    return CheckDimensions("jpeg", cinfo.image_width, cinfo.image_height, opt.maxPixels) &&
           CheckedMul(cinfo.image_width, cinfo.image_height, pixels) &&
           pixels / kMaxPixelsPerByte <= job.size &&
           (!jpeg_has_multiple_scans(&job.cinfo) || CoefficientsFit(cinfo, coefficientBytes));
}

Status DecodeJpegThumbnailUnguarded(ByteReader& in, const DecodeOptions& opt, Image& out,
                                    JpegThumbnailSource& source)
{
    source = JpegThumbnailSource::WholeFile;
    const uint8_t* data = in.Data() + in.Position();
    const size_t size = in.Remaining();
    if (opt.minWidth != 0 && opt.minHeight != 0) {
        auto job = std::make_unique<DecodeJob>();
        job->data = data;
        job->size = size;
        job->progress.options = &opt;
        job->errors.endIsFatal = true;
        SetUpErrors(job->errors, job->cinfo.err);
        DecompressCloser closer{job.get()};
        jpeg_decompress_struct& cinfo = job->cinfo;
        JpegLayout layout;
        // Only a file whose markers lead to its end is taken apart; the decoder judges the rest.
        if (RunDecodeStep(*job, ReadHeaderStep) && WholeDecodeWouldTake(*job, opt) &&
            WalkJpeg(data, size, size_t(MaxScansFor(cinfo.image_width, cinfo.image_height)),
                     layout)) {
            const int orientation = opt.applyOrientation ? FindOrientation(cinfo) : 1;
            if (DecodeExifPreview(*job, opt, orientation, out)) {
                source = JpegThumbnailSource::Preview;
                return Status::Ok();
            }
            std::vector<uint8_t> reduced;
            if (cinfo.progressive_mode && !cinfo.arith_code) {
                SetReducedScale(cinfo, opt, orientation);
                if (RunDecodeStep(*job, CalcOutputStep) &&
                    LeaveOutUnseenScans(cinfo, data, layout, reduced)) {
                    ByteReader part(reduced.data(), reduced.size());
                    Status s = DecodeJpegUnguarded(part, opt, out, false);
                    if (s || s.Code() == ErrorCode::Cancelled) {
                        source = JpegThumbnailSource::FewerScans;
                        return s;
                    }
                    out.Clear();  // the whole file says why
                }
            }
        }
    }
    return DecodeJpegUnguarded(in, opt, out);
}

// ---------------------------------------------------------------------------------------------
// Encoding

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    jpeg_destination_mgr destination;
    ByteWriter* out;
    uint32_t width;
    uint32_t height;
    const std::vector<uint8_t>* profile;
    int quality;
    bool progressive;
    int chromaWidth;   // luma samples across per chroma sample: 2 for 4:2:0 and 4:2:2
    int chromaHeight;  // and down: 2 for 4:2:0
    const std::vector<uint8_t>* exifSegment;  // "Exif\0\0" and the block; empty for none
    const std::vector<uint8_t>* xmpSegment;   // the XMP name space and the packet
    const uint8_t* const* bandRows;           // the band WriteRowsStep writes
    uint32_t bandCount;
    JOCTET buffer[kOutputBufferBytes];
};

EncodeJob& EncodeJobOf(j_compress_ptr cinfo)
{
    return *static_cast<EncodeJob*>(cinfo->client_data);
}

bool WriteOut(EncodeJob& job, size_t n)
{
    return WriteFromLibrary(*job.out, job.buffer, n);
}

void StartDestination(j_compress_ptr cinfo)
{
    EncodeJob& job = EncodeJobOf(cinfo);
    job.destination.next_output_byte = job.buffer;
    job.destination.free_in_buffer = kOutputBufferBytes;
}

boolean EmptyDestination(j_compress_ptr cinfo)
{
    EncodeJob& job = EncodeJobOf(cinfo);
    if (!WriteOut(job, kOutputBufferBytes))
        LeaveWith(reinterpret_cast<j_common_ptr>(cinfo), JpegFailure::WriteFailed);
    job.destination.next_output_byte = job.buffer;
    job.destination.free_in_buffer = kOutputBufferBytes;
    return TRUE;
}

void FinishDestination(j_compress_ptr cinfo)
{
    EncodeJob& job = EncodeJobOf(cinfo);
    if (!WriteOut(job, kOutputBufferBytes - job.destination.free_in_buffer))
        LeaveWith(reinterpret_cast<j_common_ptr>(cinfo), JpegFailure::WriteFailed);
}

// The only place libjpeg's long jump lands while encoding.
bool RunEncode(EncodeJob& job, void (*step)(EncodeJob&))
{
    if (setjmp(job.errors.jump) != 0)
        return false;
    step(job);
    return true;
}

void StartEncodeStep(EncodeJob& job)
{
    j_compress_ptr cinfo = &job.cinfo;
    jpeg_create_compress(cinfo);
    cinfo->client_data = &job;
    job.destination.init_destination = StartDestination;
    job.destination.empty_output_buffer = EmptyDestination;
    job.destination.term_destination = FinishDestination;
    cinfo->dest = &job.destination;
    cinfo->image_width = job.width;
    cinfo->image_height = job.height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);  // YCbCr, 2 x 2 luma sampling: 4:2:0
    jpeg_set_quality(cinfo, job.quality, TRUE);
    // libjpeg states the subsampling as the luma plane's factors against the chroma planes' 1.
    cinfo->comp_info[0].h_samp_factor = job.chromaWidth;
    cinfo->comp_info[0].v_samp_factor = job.chromaHeight;
    if (job.progressive)
        jpeg_simple_progression(cinfo);
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_compress(cinfo, TRUE);
    if (!job.exifSegment->empty())
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, job.exifSegment->data(),
                          unsigned(job.exifSegment->size()));
    const std::vector<uint8_t>& profile = *job.profile;
    if (!profile.empty() && profile.size() <= kMaxProfileBytes)
        jpeg_write_icc_profile(cinfo, profile.data(), unsigned(profile.size()));
    if (!job.xmpSegment->empty())
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, job.xmpSegment->data(),
                          unsigned(job.xmpSegment->size()));
}

void WriteRowsStep(EncodeJob& job)
{
    uint32_t done = 0;
    while (done < job.bandCount) {
        // libjpeg only reads the rows.
        auto rows = const_cast<JSAMPARRAY>(job.bandRows + done);
        done += jpeg_write_scanlines(&job.cinfo, rows, job.bandCount - done);
    }
}

void FinishEncodeStep(EncodeJob& job)
{
    jpeg_finish_compress(&job.cinfo);
}

// A segment holds at most 65533 bytes; what does not fit is left out (a longer XMP packet
// would need the extended form).
std::vector<uint8_t> Segment(const char* name, size_t nameBytes, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes;
    if (!body.empty() && nameBytes + body.size() <= 65533) {
        bytes.assign(name, name + nameBytes);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

// The JPEG encoder taking rows: the whole-picture encoder hands it the picture's rows.
class JpegSink final : public BandSink {
public:
    JpegSink(const EncodeOptions& opt, ByteWriter& out) : m_options(opt), m_out(out) {}
    ~JpegSink() override
    {
        if (m_job)
            jpeg_destroy_compress(&m_job->cinfo);
    }

    Status Start(const BandInfo& info) override
    {
        if (Status s = CheckJpegSize(info.width, info.height); !s)
            return s;
        m_exifSegment = Segment("Exif\0", 6, info.meta.exif);
        m_xmpSegment = Segment("http://ns.adobe.com/xap/1.0/", 29, info.meta.xmp);
        m_profile = info.meta.iccProfile;
        m_job = std::make_unique<EncodeJob>();
        EncodeJob& job = *m_job;
        job.out = &m_out;
        job.width = info.width;
        job.height = info.height;
        job.profile = &m_profile;
        const EncodeOptions& opt = m_options;
        job.quality = opt.quality < 0 ? kDefaultJpegQuality : std::clamp(opt.quality, 1, 100);
        job.progressive = opt.progressive == EncodeOptions::Progressive::Yes;
        using Subsampling = EncodeOptions::Subsampling;
        job.chromaWidth = opt.subsampling == Subsampling::S444 ? 1 : 2;
        job.chromaHeight =
            opt.subsampling == Subsampling::S444 || opt.subsampling == Subsampling::S422 ? 1 : 2;
        job.exifSegment = &m_exifSegment;
        job.xmpSegment = &m_xmpSegment;
        SetUpErrors(job.errors, job.cinfo.err);
        return Run(StartEncodeStep);
    }

    Status WriteRows(uint32_t count, const uint8_t* const* rgb, const uint8_t* const*) override
    {
        m_job->bandRows = rgb;
        m_job->bandCount = count;
        return Run(WriteRowsStep);
    }

    Status Finish() override { return Run(FinishEncodeStep); }

private:
    Status Run(void (*step)(EncodeJob&))
    {
        if (m_failed)
            return Status::Fail(ErrorCode::Library, "jpeg: the encoder stopped before");
        if (RunEncode(*m_job, step))
            return Status::Ok();
        m_failed = true;
        if (m_job->errors.failure == JpegFailure::WriteFailed)
            return Status::Fail(ErrorCode::Io,
                                "jpeg: cannot write the file" + WriteFailureText(m_out));
        return LibraryStatus(m_job->errors);
    }

    EncodeOptions m_options;
    ByteWriter& m_out;
    std::vector<uint8_t> m_exifSegment, m_xmpSegment, m_profile;
    std::unique_ptr<EncodeJob> m_job;
    bool m_failed = false;
};

Status EncodeJpegUnguarded(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "jpeg: no picture to write");
    BandInfo info;
    info.width = image.Width();
    info.height = image.Height();
    info.meta = image.Meta();
    JpegSink sink(opt, out);
    if (Status s = sink.Start(info); !s)
        return s;
    const uint8_t* rows[kStripRows];
    for (uint32_t first = 0; first < info.height; first += kStripRows) {
        const uint32_t count = std::min(kStripRows, info.height - first);
        for (uint32_t i = 0; i < count; ++i)
            rows[i] = image.Row(first + i);
        if (Status s = sink.WriteRows(count, rows, nullptr); !s)
            return s;
    }
    return sink.Finish();
}

}  // namespace

Status DecodeJpeg(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("jpeg", out, [&] { return DecodeJpegUnguarded(in, opt, out); });
}

Status DecodeJpegThumbnail(ByteReader& in, const DecodeOptions& opt, Image& out,
                           JpegThumbnailSource* source)
{
    JpegThumbnailSource made = JpegThumbnailSource::WholeFile;
    Status s =
        GuardDecode("jpeg", out, [&] { return DecodeJpegThumbnailUnguarded(in, opt, out, made); });
    if (source)
        *source = made;
    return s;
}

std::unique_ptr<BandSource> OpenJpegBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                          HeldBytes* held, uint64_t maxPixels)
{
    return MakeOpenedBands<JpegBands>(fd, ::close, fileSize, opt, held, maxPixels);
}

std::unique_ptr<BandSink> MakeJpegSink(const EncodeOptions& opt, ByteWriter& out)
{
    return std::make_unique<JpegSink>(opt, out);
}

Status CheckJpegSize(uint32_t width, uint32_t height)
{
    return CheckSides("jpeg", width, height, kMaxEncodeSide);
}

Status EncodeJpeg(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("jpeg", [&] { return EncodeJpegUnguarded(image, opt, out); });
}

}  // namespace imaging

// libjpeg takes its large buffers (a progressive file's coefficients: 32 MB for a 10-megapixel
// photograph) through these two calls, which the library makes through its symbol table, so the
// program's own definitions are the ones it uses. They are libjpeg's own (plain malloc and
// free) but for large pages on the large buffers from their first byte, which a new process
// would otherwise fault in 4 KiB at a time.
extern "C" void* jpeg_get_large(j_common_ptr, size_t sizeofobject)
{
    return imaging::AllocateLargeBuffer(sizeofobject);
}

extern "C" void jpeg_free_large(j_common_ptr, void* object, size_t)
{
    imaging::FreeLargeBuffer(object);
}
