// JPEG XL through libjxl: the first frame of a code stream or container, oriented, alpha kept,
// as 8-bit samples on the way in; distance 1.0 (visually lossless) on the way out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/memory_manager.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"

namespace imaging {

namespace {

constexpr float kJxlDistance = 1.0f;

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
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> decoder(JxlDecoderCreate(&manager),
                                                               JxlDecoderDestroy);
    if (!decoder)
        return Status::Fail(ErrorCode::OutOfMemory, "jxl: cannot start the decoder");
    JxlDecoder* dec = decoder.get();
    // The embedded colour profile (JXL_DEC_COLOR_ENCODING, JxlDecoderGetColorAsICCProfile) and
    // the EXIF box (JxlDecoderSetBoxBuffer) are asked for here once the image carries them on.
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, data, size) != JXL_DEC_SUCCESS)
        return Status::Fail(ErrorCode::Library, "jxl: cannot start the decoder");
    JxlDecoderCloseInput(dec);

    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<uint8_t> rgba;
    bool haveInfo = false;
    for (;;) {
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "jxl: decoding given up");
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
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

Status EncodeJxlUnguarded(const Image& image, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "jxl: no picture to write");
    std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> encoder(JxlEncoderCreate(nullptr),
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
    info.uses_original_profile = JXL_FALSE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    bool ready = JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS &&
                 JxlEncoderSetColorEncoding(enc, &colour) == JXL_ENC_SUCCESS;
    if (ready && withAlpha) {
        JxlExtraChannelInfo alpha;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &alpha);
        alpha.bits_per_sample = 8;
        ready = JxlEncoderSetExtraChannelInfo(enc, 0, &alpha) == JXL_ENC_SUCCESS;
    }
    JxlEncoderFrameSettings* settings =
        ready ? JxlEncoderFrameSettingsCreate(enc, nullptr) : nullptr;
    if (!settings || JxlEncoderSetFrameDistance(settings, kJxlDistance) != JXL_ENC_SUCCESS)
        return Status::Fail(ErrorCode::Library, "jxl: the encoder refused the picture's settings");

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

}  // namespace

Status DecodeJxl(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("jxl", out, [&] { return DecodeJxlUnguarded(in, opt, out); });
}

Status EncodeJxl(const Image& image, const EncodeOptions&, ByteWriter& out)
{
    return GuardEncode("jxl", [&] { return EncodeJxlUnguarded(image, out); });
}

}  // namespace imaging
