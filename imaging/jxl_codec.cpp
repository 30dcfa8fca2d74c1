// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG XL through libjxl: the first frame of a code stream or container, oriented, alpha kept,
// as 8-bit samples on the way in; on the way out at a distance (1.0, visually lossless, by
// default) or lossless. The colour
// profile and the EXIF and XMP boxes are read and written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/memory_manager.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"

namespace imaging {

namespace {

constexpr float kJxlDistance = 1.0f;
// libjxl takes distances up to 25; beyond that it refuses the frame's settings.
constexpr float kMaxJxlDistance = 25;

// The distance for the options: the one asked for, or the quality's through the mapping of
// libjxl's own command-line encoder, linear from quality 30 (distance 6.4) to 100 (0.1) and
// growing fast below 30. Quality 90 is distance 1.0, the default; 100 is 0.1, lossless being a
// switch of its own.
float FrameDistance(const EncodeOptions& opt)
{
    if (opt.jxlDistance > 0)
        return std::min(opt.jxlDistance, kMaxJxlDistance);
    if (opt.quality < 0)
        return kJxlDistance;
    const double quality = std::clamp(opt.quality, 1, 100);
    const double distance = quality >= 30 ? 0.1 + (100 - quality) * 0.09
                                          : 6.4 + std::pow(2.5, (30 - quality) / 5.0) / 6.25;
    return float(std::min(distance, double(kMaxJxlDistance)));
}

// libjxl 0.7 holds the whole picture in its own planes while it encodes: measured with
// /usr/bin/time -v on noisy RGB pictures, 51 bytes a pixel at 4 megapixels, 45 at 16 and 48
// at 67 (3.2 GB). It aborts the process when an allocation fails. 64 bytes a pixel, with room
// for alpha, within a budget of 4 GiB: 2^26 pixels (8192 x 8192) at most.
constexpr uint64_t kEncoderBytesPerPixel = 64;
constexpr uint64_t kEncoderBudget = uint64_t{4} << 30;
constexpr uint64_t kMaxEncodePixels = kEncoderBudget / kEncoderBytesPerPixel;

// The decoder's memory while it reads the headers; once the size is known it may use this much
// more a pixel. Decoding holds the picture as three planes of floats and a few rows of each
// group besides, well within 64 bytes a pixel; a forged file that wants more is refused by
// the allocator instead of taking the machine's memory.
constexpr uint64_t kHeaderBudget = uint64_t{64} << 20;
constexpr uint64_t kBytesPerPixel = 64;

// Counts what libjxl allocates and refuses what passes the budget. Each block carries its size
// in front of it; 16 bytes keep the alignment malloc gives.
struct MemoryBudget {
    uint64_t limit = kHeaderBudget;
    uint64_t used = 0;
    bool exceeded = false;
};
constexpr size_t kBlockHeader = 16;

void* BudgetAlloc(void* opaque, size_t size)
{
    auto* budget = static_cast<MemoryBudget*>(opaque);
    if (size > budget->limit - std::min(budget->used, budget->limit) ||
        size > SIZE_MAX - kBlockHeader) {
        budget->exceeded = true;
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(size + kBlockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kBlockHeader;
}

void BudgetFree(void* opaque, void* address)
{
    if (!address)
        return;
    auto* budget = static_cast<MemoryBudget*>(opaque);
    uint8_t* block = static_cast<uint8_t*>(address) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

using DecoderPtr = std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)>;

bool IsSrgb(const JxlColorEncoding& c)
{
    return c.white_point == JXL_WHITE_POINT_D65 &&
           c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
           (c.color_space == JXL_COLOR_SPACE_GRAY ||
            (c.color_space == JXL_COLOR_SPACE_RGB && c.primaries == JXL_PRIMARIES_SRGB));
}

// The profile of the pixels as the decoder hands them over, once their colour encoding is
// known. A picture stored in its own colours (lossless, or written so) comes in its original
// profile. One stored as XYB is turned by libjxl into any colours it can name: its original
// ones when the file names them; when the file has an ICC profile instead, which libjxl
// cannot convert into, sRGB (libjxl's own choice would be linear light, which 8-bit samples
// hold poorly). None for sRGB.
std::vector<uint8_t> ReadDataProfile(JxlDecoder* dec, const JxlBasicInfo& info)
{
    JxlColorEncoding colour;
    const bool named =
        JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           &colour) == JXL_DEC_SUCCESS;
    if (!info.uses_original_profile && !named) {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1 ? JXL_TRUE : JXL_FALSE);
        JxlDecoderSetPreferredColorProfile(dec, &srgb);
    }
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &colour) ==
            JXL_DEC_SUCCESS &&
        IsSrgb(colour))
        return {};
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > kMaxProfileBytes)
        return {};
    std::vector<uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
                                       size) != JXL_DEC_SUCCESS)
        return {};
    return profile;
}

// Collects the contents of one box into a buffer that grows up to a cap, as the decoder asks
// for more room (a Brotli-compressed box does not say how large it unpacks).
class BoxCollector {
public:
    // Starts collecting the current box into `target` (left alone when the box proves damaged or
    // too large); `rawSize` is what the file says the box holds.
    bool Start(JxlDecoder* dec, std::vector<uint8_t>* target, size_t cap, uint64_t rawSize)
    {
        m_target = target;
        m_cap = cap;
        m_bytes.assign(size_t(std::clamp<uint64_t>(rawSize, 64, cap)), 0);
        m_used = 0;
        return JxlDecoderSetBoxBuffer(dec, m_bytes.data(), m_bytes.size()) == JXL_DEC_SUCCESS;
    }
    // More room for the current box; false when it would pass the cap.
    bool Grow(JxlDecoder* dec)
    {
        m_used = m_bytes.size() - JxlDecoderReleaseBoxBuffer(dec);
        if (!m_target || m_bytes.size() >= m_cap)
            return false;
        m_bytes.resize(std::min(m_cap, m_bytes.size() * 2));
        return JxlDecoderSetBoxBuffer(dec, m_bytes.data() + m_used, m_bytes.size() - m_used) ==
               JXL_DEC_SUCCESS;
    }
    // The current box is complete: its contents go to the target.
    void Finish(JxlDecoder* dec)
    {
        if (!m_target)
            return;
        m_bytes.resize(m_bytes.size() - JxlDecoderReleaseBoxBuffer(dec));
        *m_target = std::move(m_bytes);
        m_target = nullptr;
    }

private:
    std::vector<uint8_t>* m_target = nullptr;
    std::vector<uint8_t> m_bytes;
    size_t m_cap = 0;
    size_t m_used = 0;
};

// The first Exif and "xml " boxes of a container, compressed ones unpacked. Its own decoder
// that asks only for boxes, so that boxes after the code stream are found without decoding
// the pixels again. A damaged or oversized box ends the search; what was found stays.
void ReadMetadataBoxes(const uint8_t* data, size_t size, Metadata& meta)
{
    static const uint8_t kContainer[] = {0, 0, 0, 0x0c, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, '\n'};
    if (size < sizeof kContainer || std::memcmp(data, kContainer, sizeof kContainer) != 0)
        return;  // a bare code stream has no boxes
    MemoryBudget budget;
    const JxlMemoryManager manager{&budget, BudgetAlloc, BudgetFree};
    DecoderPtr decoder(JxlDecoderCreate(&manager), JxlDecoderDestroy);
    JxlDecoder* dec = decoder.get();
    if (!dec || JxlDecoderSubscribeEvents(dec, JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, data, size) != JXL_DEC_SUCCESS)
        return;
    JxlDecoderCloseInput(dec);
    std::vector<uint8_t> exif, xmp;
    BoxCollector box;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        if (status == JXL_DEC_BOX) {
            box.Finish(dec);
            JxlBoxType type;
            uint64_t rawSize = 0;
            if (JxlDecoderGetBoxType(dec, type, JXL_TRUE) != JXL_DEC_SUCCESS ||
                JxlDecoderGetBoxSizeRaw(dec, &rawSize) != JXL_DEC_SUCCESS)
                break;
            std::vector<uint8_t>* target = nullptr;
            size_t cap = 0;
            if (std::memcmp(type, "Exif", 4) == 0 && exif.empty()) {
                target = &exif;
                cap = kMaxExifBytes + 4;
            } else if (std::memcmp(type, "xml ", 4) == 0 && xmp.empty()) {
                target = &xmp;
                cap = kMaxXmpBytes;
            }
            if (target && !box.Start(dec, target, cap, rawSize))
                break;
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            if (!box.Grow(dec))
                break;
        } else {
            if (status == JXL_DEC_SUCCESS)
                box.Finish(dec);
            break;  // the end, or a damaged container
        }
    }
    meta.exif = TakeOffsetExifBlock(exif.data(), exif.size());
    meta.xmp = std::move(xmp);
}

// Grey pictures are asked for as RGB: libjxl repeats the grey sample.
Status DecodeJxlUnguarded(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    const uint8_t* data = in.Data() + in.Position();
    const size_t size = in.Remaining();
    if (size == 0)
        return Status::Fail(ErrorCode::Truncated, "jxl: the file is empty");
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "jxl: decoding given up");
    MemoryBudget budget;
    const JxlMemoryManager manager{&budget, BudgetAlloc, BudgetFree};
    DecoderPtr decoder(JxlDecoderCreate(&manager), JxlDecoderDestroy);
    if (!decoder)
        return Status::Fail(ErrorCode::OutOfMemory, "jxl: cannot start the decoder");
    JxlDecoder* dec = decoder.get();
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                           JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, data, size) != JXL_DEC_SUCCESS)
        return Status::Fail(ErrorCode::Library, "jxl: cannot start the decoder");
    JxlDecoderCloseInput(dec);

    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<uint8_t> rgba;
    JxlBasicInfo info{};
    bool haveInfo = false;
    Metadata meta;
    for (;;) {
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "jxl: decoding given up");
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
                return Status::Fail(ErrorCode::Corrupt, "jxl: damaged header");
            // The sizes are those of the stored picture; orientations 5 to 8 turn it a quarter.
            const bool swap = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const uint32_t width = swap ? info.ysize : info.xsize;
            const uint32_t height = swap ? info.xsize : info.ysize;
            if (Status s = CheckDimensions("jxl", width, height, opt.maxPixels); !s)
                return s;
            uint64_t pixelBytes = 0;
            if (!CheckedMul(uint64_t{width} * height, kBytesPerPixel, pixelBytes) ||
                !CheckedAdd(pixelBytes, kHeaderBudget, budget.limit))
                return Status::Fail(ErrorCode::TooLarge, "jxl: the picture is too large");
            const bool withAlpha = info.alpha_bits > 0;
            format.num_channels = withAlpha ? 4 : 3;
            if (Status s = out.Allocate(width, height, withAlpha, opt.maxPixels); !s)
                return s;
            if (withAlpha)
                rgba.resize(size_t(width) * height * 4);
            haveInfo = true;
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            if (!haveInfo)
                return Status::Fail(ErrorCode::Corrupt, "jxl: colour encoding before the header");
            meta.iccProfile = ReadDataProfile(dec, info);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            if (!haveInfo)
                return Status::Fail(ErrorCode::Corrupt, "jxl: image data before the header");
            size_t needed = 0;
            const bool withAlpha = format.num_channels == 4;
            const size_t expected = withAlpha ? rgba.size() : out.RowBytes() * out.Height();
            if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS ||
                needed != expected)
                return Status::Fail(ErrorCode::Library,
                                    "jxl: the decoder gave an unexpected layout");
            // Without alpha our packed RGB rows are the decoder's layout.
            if (JxlDecoderSetImageOutBuffer(dec, &format, withAlpha ? rgba.data() : out.Pixels(),
                                            expected) != JXL_DEC_SUCCESS)
                return Status::Fail(ErrorCode::Library, "jxl: cannot take the picture's buffer");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is all we show of an animation.
            if (format.num_channels == 4) {
                for (uint32_t y = 0; y < out.Height(); ++y) {
                    const uint8_t* src = rgba.data() + size_t(y) * out.Width() * 4;
                    for (uint32_t x = 0; x < out.Width(); ++x) {
                        std::memcpy(out.Row(y) + size_t(x) * 3, src + size_t(x) * 4, 3);
                        out.AlphaRow(y)[x] = src[size_t(x) * 4 + 3];
                    }
                }
            }
            ReadMetadataBoxes(data, size, meta);
            out.Meta() = std::move(meta);
            return Status::Ok();
        case JXL_DEC_NEED_MORE_INPUT:
            return Status::Fail(ErrorCode::Truncated,
                                haveInfo ? "jxl: data ends early, in the image data"
                                         : "jxl: data ends early, in the header");
        case JXL_DEC_SUCCESS:
            return Status::Fail(ErrorCode::Corrupt, "jxl: the file holds no image");
        case JXL_DEC_ERROR:
            if (budget.exceeded)
                return Status::Fail(ErrorCode::TooLarge,
                                    "jxl: decoding needs more memory than the picture's size "
                                    "allows");
            return Status::Fail(ErrorCode::Corrupt,
                                haveInfo ? "jxl: damaged image data" : "jxl: damaged header");
        default:
            return Status::Fail(ErrorCode::Library,
                                "jxl: unexpected decoder event " + std::to_string(int(status)));
        }
    }
}

// The EXIF block (after four zero bytes: the TIFF header follows at once) and the XMP packet
// as boxes of a container, before the code stream.
Status AddMetadataBoxes(JxlEncoder* enc, const Metadata& meta)
{
    const bool exif = !meta.exif.empty() && meta.exif.size() <= kMaxExifBytes;
    const bool xmp = !meta.xmp.empty() && meta.xmp.size() <= kMaxXmpBytes;
    if (!exif && !xmp)
        return Status::Ok();
    bool ok = JxlEncoderUseContainer(enc, JXL_TRUE) == JXL_ENC_SUCCESS &&
              JxlEncoderUseBoxes(enc) == JXL_ENC_SUCCESS;
    if (ok && exif) {
        std::vector<uint8_t> box(4, 0);
        box.insert(box.end(), meta.exif.begin(), meta.exif.end());
        ok = JxlEncoderAddBox(enc, "Exif", box.data(), box.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
    }
    if (ok && xmp)
        ok = JxlEncoderAddBox(enc, "xml ", meta.xmp.data(), meta.xmp.size(), JXL_FALSE) ==
             JXL_ENC_SUCCESS;
    if (!ok)
        return Status::Fail(ErrorCode::Library, "jxl: the encoder refused the metadata boxes");
    JxlEncoderCloseBoxes(enc);
    return Status::Ok();
}

// Encodes the picture into `out`; `inputTaken` is called once libjxl holds its own copy of
// everything it needs from `image`, which is not touched after that.
template <typename Taken>
Status EncodeJxlFrame(const Image& image, const EncodeOptions& opt, ByteWriter& out,
                      Taken&& inputTaken)
{
    // Twice the measured need: a picture that wants more than that is refused by the allocator
    // (and libjxl then ends the process) instead of taking the machine's memory.
    MemoryBudget budget;
    budget.limit =
        kHeaderBudget + 2 * kEncoderBytesPerPixel * uint64_t{image.Width()} * image.Height();
    const JxlMemoryManager manager{&budget, BudgetAlloc, BudgetFree};
    std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> encoder(JxlEncoderCreate(&manager),
                                                               JxlEncoderDestroy);
    if (!encoder)
        return Status::Fail(ErrorCode::OutOfMemory, "jxl: cannot start the encoder");
    JxlEncoder* enc = encoder.get();
    const bool withAlpha = image.HasAlpha();
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = image.Width();
    info.ysize = image.Height();
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.num_extra_channels = withAlpha ? 1 : 0;
    info.alpha_bits = withAlpha ? 8 : 0;
    // A picture with an RGB profile of its own is stored in its own colours rather than as
    // XYB: a reader then gets the pixels in that profile, which goes into the file unchanged.
    // A profile that is not one, or that libjxl cannot parse, leaves the pixels taken as sRGB,
    // as a reader would take them.
    const Metadata& meta = image.Meta();
    const bool profiled =
        InspectProfile(meta.iccProfile.data(), meta.iccProfile.size()) == ProfileKind::Rgb;
    // Lossless coding keeps the samples as they are, never as XYB.
    info.uses_original_profile = profiled || opt.lossless ? JXL_TRUE : JXL_FALSE;
    bool ready = JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS;
    if (ready &&
        !(profiled && JxlEncoderSetICCProfile(enc, meta.iccProfile.data(),
                                              meta.iccProfile.size()) == JXL_ENC_SUCCESS)) {
        JxlColorEncoding colour;
        JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
        ready = JxlEncoderSetColorEncoding(enc, &colour) == JXL_ENC_SUCCESS;
    }
    if (ready && withAlpha) {
        JxlExtraChannelInfo alpha;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &alpha);
        alpha.bits_per_sample = 8;
        ready = JxlEncoderSetExtraChannelInfo(enc, 0, &alpha) == JXL_ENC_SUCCESS;
    }
    JxlEncoderFrameSettings* settings =
        ready ? JxlEncoderFrameSettingsCreate(enc, nullptr) : nullptr;
    bool settled = settings != nullptr;
    if (settled && opt.lossless)
        settled = JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS;
    else if (settled)
        settled = JxlEncoderSetFrameDistance(settings, FrameDistance(opt)) == JXL_ENC_SUCCESS;
    // libjxl's efforts are ours, 1 to 9; without one it takes its default, 7.
    if (settled && opt.effort > 0)
        settled = JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT,
                                                   std::clamp(opt.effort, 1, 9)) == JXL_ENC_SUCCESS;
    if (!settled)
        return Status::Fail(ErrorCode::Library, "jxl: the encoder refused the picture's settings");
    if (Status s = AddMetadataBoxes(enc, meta); !s)
        return s;

    const JxlPixelFormat format{withAlpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlEncoderStatus added = JXL_ENC_ERROR;
    if (withAlpha) {
        std::vector<uint8_t> rgba(size_t(image.Width()) * image.Height() * 4);
        for (uint32_t y = 0; y < image.Height(); ++y) {
            uint8_t* dst = rgba.data() + size_t(y) * image.Width() * 4;
            for (uint32_t x = 0; x < image.Width(); ++x) {
                std::memcpy(dst + size_t(x) * 4, image.Row(y) + size_t(x) * 3, 3);
                dst[size_t(x) * 4 + 3] = image.AlphaRow(y)[x];
            }
        }
        added = JxlEncoderAddImageFrame(settings, &format, rgba.data(), rgba.size());
    } else {
        added = JxlEncoderAddImageFrame(settings, &format, image.Pixels(),
                                        image.RowBytes() * image.Height());
    }
    if (added != JXL_ENC_SUCCESS)
        return Status::Fail(ErrorCode::Library, "jxl: the encoder refused the picture");
    JxlEncoderCloseInput(enc);
    inputTaken();

    std::vector<uint8_t> chunk(64 * 1024);
    for (;;) {
        uint8_t* next = chunk.data();
        size_t available = chunk.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &available);
        const size_t produced = chunk.size() - available;
        if (produced != 0 && !out.Write(chunk.data(), produced))
            return Status::Fail(ErrorCode::Io,
                                "jxl: cannot write the file" + WriteFailureText(out));
        if (status == JXL_ENC_SUCCESS)
            return Status::Ok();
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return Status::Fail(ErrorCode::Library, "jxl: the encoder failed");
    }
}

// An encode that may be stopped. libjxl 0.7 encodes the whole frame in one call and ends the
// process when a task of it fails (a task runner that gives up aborts it), so the encode runs
// on a thread of its own that the caller may leave behind once the stop flag is raised; the
// job owns what that thread touches after it has taken the picture.
struct JxlJob {
    MemoryWriter output;
    Status result;
    std::mutex lock;
    std::condition_variable changed;
    bool inputTaken = false;
    bool done = false;

    void Mark(bool& flag)
    {
        std::lock_guard<std::mutex> hold(lock);
        flag = true;
        changed.notify_all();
    }
};

// How often a waiting caller looks at its stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

Status EncodeJxlUnguarded(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "jxl: no picture to write");
    if (Status s = CheckJxlSize(image.Width(), image.Height()); !s)
        return s;
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "jxl: encoding given up");
    if (!opt.cancel)
        return EncodeJxlFrame(image, opt, out, [] {});
    const auto job = std::make_shared<JxlJob>();
    std::thread worker;
    try {
        worker = std::thread([job, &image, opt] {
            Status s;
            try {
                s = EncodeJxlFrame(image, opt, job->output, [&] { job->Mark(job->inputTaken); });
            } catch (const std::bad_alloc&) {
                s = Status::Fail(ErrorCode::OutOfMemory, "jxl: out of memory while encoding");
            }
            std::lock_guard<std::mutex> hold(job->lock);
            job->result = std::move(s);
            job->inputTaken = job->done = true;
            job->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return EncodeJxlFrame(image, opt, out, [] {});  // no thread to be had: not stoppable
    }
    std::unique_lock<std::mutex> hold(job->lock);
    job->changed.wait(hold, [&] { return job->inputTaken; });
    while (!job->done) {
        if (opt.IsCancelled()) {
            hold.unlock();
            worker.detach();
            return Status::Fail(ErrorCode::Cancelled, "jxl: encoding given up");
        }
        job->changed.wait_for(hold, kStopPoll);
    }
    hold.unlock();
    worker.join();
    if (!job->result)
        return job->result;
    if (!out.Write(job->output.Bytes().data(), job->output.Bytes().size()))
        return Status::Fail(ErrorCode::Io, "jxl: cannot write the file" + WriteFailureText(out));
    return Status::Ok();
}

}  // namespace

Status DecodeJxl(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("jxl", out, [&] { return DecodeJxlUnguarded(in, opt, out); });
}

Status CheckJxlSize(uint32_t width, uint32_t height)
{
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels <= kMaxEncodePixels)
        return Status::Ok();
    const auto megapixels = [](uint64_t n) { return std::to_string((n + 500000) / 1000000); };
    return Status::Fail(ErrorCode::TooLarge,
                        "jxl: picture too large for this encoder: " + megapixels(pixels) +
                            " megapixels, at most " + megapixels(kMaxEncodePixels));
}

Status EncodeJxl(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("jxl", [&] { return EncodeJxlUnguarded(image, opt, out); });
}

}  // namespace imaging
