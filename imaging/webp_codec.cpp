// SPDX-License-Identifier: GPL-3.0-or-later
// WebP through libwebp: lossy and lossless, alpha, and the first frame of an animation on the
// way in (scaled while decoding for thumbnails); lossy (quality 90 by default) or lossless with
// alpha on the way out.
// The colour profile, EXIF and XMP chunks are read and written.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/webp_config.h"

namespace imaging {

namespace {

constexpr float kWebpQuality = 90;
// libwebp's methods 0 (fastest) to 6 (smallest) for our efforts 1 to 9; the default is the
// preset's method 4.
constexpr int kMethodOfEffort[9] = {0, 1, 2, 2, 3, 4, 5, 5, 6};
// The lossless presets go from level 0 to 9: effort n takes level n, and no effort libwebp's
// own default level.
constexpr int kLosslessLevel = 6;
// The format stores each side in 14 bits.
constexpr uint32_t kMaxWebpSide = 16383;

// `what` ends the message and names the stage, as in "webp: data ends early, in the header". Any
// code without a case of its own counts as damaged data.
Status StatusFail(VP8StatusCode code, const std::string& what)
{
    switch (code) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return Status::Fail(ErrorCode::Truncated, "webp: data ends early, " + what);
    case VP8_STATUS_OUT_OF_MEMORY:
        return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory, " + what);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return Status::Fail(ErrorCode::Unsupported, "webp: unsupported feature, " + what);
    default:
        return Status::Fail(ErrorCode::Corrupt, "webp: damaged data, " + what);
    }
}

// Splits interleaved RGBA rows into our colour rows and alpha plane.
void StoreRgba(const uint8_t* rgba, size_t stride, Image& out)
{
    // The loop takes its bounds from `out`, which must therefore be allocated with an alpha plane
    // already, and `rgba` must hold that many rows. For x = 2, bytes 8 to 10 of the source row go
    // to bytes 6 to 8 of the colour row, and byte 11 becomes alpha[2].
    for (uint32_t y = 0; y < out.Height(); ++y) {
        const uint8_t* src = rgba + size_t(y) * stride;
        uint8_t* rgb = out.Row(y);
        uint8_t* alpha = out.AlphaRow(y);
        for (uint32_t x = 0; x < out.Width(); ++x) {
            std::memcpy(rgb + size_t(x) * 3, src + size_t(x) * 4, 3);
            alpha[x] = src[size_t(x) * 4 + 3];
        }
    }
}

// The first frame of an animation on its canvas, transparent around it, as a viewer shows it
// before the second frame (the canvas starts transparent whatever background colour the file
// names, and the first frame blends onto nothing); or the frame alone when the canvas is far
// larger (see KeepsCanvas). Only the frame and the picture are allocated.
Status DecodeFirstFrame(const uint8_t* data, size_t size, const WebPBitstreamFeatures& features,
                        Image& out, const DecodeOptions& opt)
{
    const WebPData webpData{data, size};
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&webpData),
                                                                 WebPDemuxDelete);
    if (!demuxer)
        return Status::Fail(ErrorCode::Corrupt, "webp: damaged animation");
    const uint32_t canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    WebPIterator frame;
    if (canvasWidth != uint32_t(features.width) || canvasHeight != uint32_t(features.height) ||
        !WebPDemuxGetFrame(demuxer.get(), 1, &frame))
        return Status::Fail(ErrorCode::Corrupt, "webp: damaged animation");
    std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&frame,
                                                                   WebPDemuxReleaseIterator);
    const uint32_t frameWidth = uint32_t(std::max(frame.width, 0));
    const uint32_t frameHeight = uint32_t(std::max(frame.height, 0));
    const uint32_t left = uint32_t(std::max(frame.x_offset, 0));
    const uint32_t top = uint32_t(std::max(frame.y_offset, 0));
    if (frameWidth == 0 || frameHeight == 0 || uint64_t{left} + frameWidth > canvasWidth ||
        uint64_t{top} + frameHeight > canvasHeight)
        return Status::Fail(ErrorCode::Corrupt, "webp: the first frame lies outside the canvas");
    const bool onCanvas = KeepsCanvas(canvasWidth, canvasHeight, frameWidth, frameHeight);
    const uint32_t width = onCanvas ? canvasWidth : frameWidth;
    const uint32_t height = onCanvas ? canvasHeight : frameHeight;
    if (Status s = CheckDimensions("webp", width, height, opt.maxPixels); !s)
        return s;
    std::vector<uint8_t> rgba(size_t{frameWidth} * frameHeight * 4);
    if (!WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, rgba.data(), rgba.size(),
                            int(frameWidth * 4)))
        return Status::Fail(ErrorCode::Corrupt, "webp: cannot decode the first frame");
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "webp: decoding given up");
    if (Status s = out.Allocate(width, height, true, opt.maxPixels); !s)
        return s;
    std::memset(out.Pixels(), 0, out.RowBytes() * height);
    std::memset(out.AlphaRow(0), 0, size_t{width} * height);
    const uint32_t x0 = onCanvas ? left : 0, y0 = onCanvas ? top : 0;
    for (uint32_t y = 0; y < frameHeight; ++y) {
        const uint8_t* src = rgba.data() + size_t{y} * frameWidth * 4;
        uint8_t* rgb = out.Row(y0 + y) + size_t{x0} * 3;
        uint8_t* alpha = out.AlphaRow(y0 + y) + x0;
        for (uint32_t x = 0; x < frameWidth; ++x) {
            std::memcpy(rgb + size_t{x} * 3, src + size_t{x} * 4, 3);
            alpha[x] = src[size_t{x} * 4 + 3];
        }
    }
    // The canvas always has alpha; an opaque first frame needs none.
    if (!out.HasTransparency())
        out.DropAlpha();
    return Status::Ok();
}

// The size a thumbnail decode may shrink to: the picture fitted to the box, no larger than
// the picture. Equal to the picture's size when no box is given.
void ScaledSize(uint32_t width, uint32_t height, const DecodeOptions& opt, uint32_t& outWidth,
                uint32_t& outHeight)
{
    outWidth = width;
    outHeight = height;
    // One zero side is enough to mean that no box is given.
    if (opt.minWidth == 0 || opt.minHeight == 0)
        return;
    // The smaller ratio makes both sides fit. For 4096 x 3072 in a 256 x 256 box the ratios are
    // 0.0625 and about 0.083, so the result is 256 x 192. Both sides must be above zero, which the
    // caller has checked.
    const double scale = std::min(double(opt.minWidth) / width, double(opt.minHeight) / height);
    if (scale >= 1)
        return;
    // Rounding up keeps a thin picture from losing a side: 1024 x 3 in a 128 x 128 box scales by
    // 0.125 to 128 x 0.375, which becomes 128 x 1.
    outWidth = std::clamp(uint32_t(std::ceil(width * scale)), 1u, width);
    outHeight = std::clamp(uint32_t(std::ceil(height * scale)), 1u, height);
}

Status DecodeWebpUnguarded(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    const uint8_t* data = in.Data() + in.Position();
    const size_t size = in.Remaining();
    if (size == 0)
        return Status::Fail(ErrorCode::Truncated, "webp: the file is empty");
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "webp: decoding given up");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Status::Fail(ErrorCode::Library, "webp: the decoder's version does not match");
    if (VP8StatusCode code = WebPGetFeatures(data, size, &config.input); code != VP8_STATUS_OK)
        return StatusFail(code, "in the header");
    const WebPBitstreamFeatures& features = config.input;
    if (features.width <= 0 || features.height <= 0)
        return Status::Fail(ErrorCode::Corrupt, "webp: zero image size");
    const uint32_t width = uint32_t(features.width);
    const uint32_t height = uint32_t(features.height);
    if (Status s = CheckDimensions("webp", width, height, opt.maxPixels); !s)
        return s;

    Metadata meta = ReadWebpMetadata(data, size);

    if (features.has_animation) {
        Status s = DecodeFirstFrame(data, size, features, out, opt);
        if (s)
            out.Meta() = std::move(meta);
        return s;
    }

    uint32_t outWidth = 0, outHeight = 0;
    ScaledSize(width, height, opt, outWidth, outHeight);
    const bool withAlpha = features.has_alpha != 0;
    if (Status s = out.Allocate(outWidth, outHeight, withAlpha, opt.maxPixels); !s)
        return s;
    out.SetSourceSize(width, height);
    if (outWidth != width || outHeight != height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = int(outWidth);
        config.options.scaled_height = int(outHeight);
    }
    std::vector<uint8_t> rgba;
    config.output.is_external_memory = 1;
    if (withAlpha) {
        rgba.resize(size_t(outWidth) * outHeight * 4);
        config.output.colorspace = MODE_RGBA;
        config.output.u.RGBA.rgba = rgba.data();
        config.output.u.RGBA.stride = int(outWidth * 4);
        config.output.u.RGBA.size = rgba.size();
    } else {
        // Our rows are packed RGB already: the decoder writes straight into them.
        config.output.colorspace = MODE_RGB;
        config.output.u.RGBA.rgba = out.Pixels();
        config.output.u.RGBA.stride = int(out.RowBytes());
        config.output.u.RGBA.size = out.RowBytes() * outHeight;
    }
    const VP8StatusCode code = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (code != VP8_STATUS_OK) {
        out.Clear();
        return StatusFail(code, "in the image data");
    }
    if (withAlpha)
        StoreRgba(rgba.data(), size_t(outWidth) * 4, out);
    out.Meta() = std::move(meta);
    return Status::Ok();
}

// The encoder calls this for each piece of output. Returning 0 stops it with
// VP8_ENC_ERROR_BAD_WRITE, which EncodeWebpPicture reports as an Io failure. `custom_ptr` must
// have been set from a ByteWriter pointer, because the cast back from void* cannot adjust for a
// derived class.
int WriteWebpData(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    return WriteFromLibrary(*static_cast<ByteWriter*>(picture->custom_ptr), data, size) ? 1 : 0;
}

// libwebp asks between its passes over the picture whether to go on: no once the caller's stop
// flag is raised.
int GoOnUnlessStopped(int, const WebPPicture* picture)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(picture->user_data);
    return cancel && cancel->load(std::memory_order_relaxed) ? 0 : 1;
}

// The picture as a WebP file without metadata, written to `out`.
Status EncodeWebpPicture(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "webp: no picture to write");
    if (Status s = CheckWebpSize(image.Width(), image.Height()); !s)
        return s;
    WebPConfig config;
    if (Status s = MakeWebpConfig(opt, config); !s)
        return s;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return Status::Fail(ErrorCode::Library, "webp: the encoder's version does not match");
    std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> freePicture(&picture, WebPPictureFree);
    picture.width = int(image.Width());
    picture.height = int(image.Height());
    picture.use_argb = 1;
    picture.writer = WriteWebpData;
    picture.custom_ptr = &out;
    picture.progress_hook = GoOnUnlessStopped;
    picture.user_data = const_cast<std::atomic<bool>*>(opt.cancel);
    if (Status s = ImportWebpPicture(image, picture); !s)
        return s;
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "webp: encoding given up");
    if (!WebPEncode(&config, &picture)) {
        if (picture.error_code == VP8_ENC_ERROR_USER_ABORT)
            return Status::Fail(ErrorCode::Cancelled, "webp: encoding given up");
        if (picture.error_code == VP8_ENC_ERROR_BAD_WRITE)
            return Status::Fail(ErrorCode::Io,
                                "webp: cannot write the file" + WriteFailureText(out));
        if (picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY)
            return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while encoding");
        return Status::Fail(ErrorCode::Library, "webp: the encoder failed with code " +
                                                    std::to_string(int(picture.error_code)));
    }
    return Status::Ok();
}

// The encoder's file with the picture's profile, EXIF and XMP chunks added by the muxer, which
// also sets the extended header's flags for them.
Status EncodeWebpUnguarded(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    const Metadata& meta = image.Meta();
    if (meta.iccProfile.empty() && meta.exif.empty() && meta.xmp.empty())
        return EncodeWebpPicture(image, opt, out);
    MemoryWriter bitstream;
    if (Status s = EncodeWebpPicture(image, opt, bitstream); !s)
        return s;
    std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
    if (!mux)
        return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while encoding");
    const WebPData picture{bitstream.Bytes().data(), bitstream.Bytes().size()};
    WebPMuxError error = WebPMuxSetImage(mux.get(), &picture, 0);
    for (auto [fourcc, bytes] : {std::pair{"ICCP", &meta.iccProfile}, std::pair{"EXIF", &meta.exif},
                                 std::pair{"XMP ", &meta.xmp}}) {
        if (error != WEBP_MUX_OK || bytes->empty())
            continue;
        const WebPData chunk{bytes->data(), bytes->size()};
        error = WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0);
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    if (error == WEBP_MUX_OK)
        error = WebPMuxAssemble(mux.get(), &assembled);
    std::unique_ptr<WebPData, void (*)(WebPData*)> freeAssembled(&assembled, WebPDataClear);
    if (error == WEBP_MUX_MEMORY_ERROR)
        return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while encoding");
    if (error != WEBP_MUX_OK)
        return Status::Fail(ErrorCode::Library,
                            "webp: cannot add the metadata, code " + std::to_string(int(error)));
    if (!out.Write(assembled.bytes, assembled.size))
        return Status::Fail(ErrorCode::Io, "webp: cannot write the file" + WriteFailureText(out));
    return Status::Ok();
}

}  // namespace

// The ICCP, EXIF and XMP chunks. The demuxer checks every chunk's size against the file and
// refuses a damaged structure whole: the picture then comes without them. The chunks' bytes
// are bounded by the file already; the caps keep what we carry on to sane sizes.
Metadata ReadWebpMetadata(const uint8_t* data, size_t size)
{
    Metadata meta;
    const WebPData webpData{data, size};
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&webpData),
                                                                 WebPDemuxDelete);
    if (!demuxer)
        return meta;
    const uint32_t flags = WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS);
    const auto chunk = [&](uint32_t flag, const char* fourcc, size_t cap) {
        std::vector<uint8_t> bytes;
        WebPChunkIterator it;
        if ((flags & flag) && WebPDemuxGetChunk(demuxer.get(), fourcc, 1, &it)) {
            if (it.chunk.size > 0 && it.chunk.size <= cap)
                bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
            WebPDemuxReleaseChunkIterator(&it);
        }
        return bytes;
    };
    meta.iccProfile = chunk(ICCP_FLAG, "ICCP", kMaxProfileBytes);
    const std::vector<uint8_t> exif = chunk(EXIF_FLAG, "EXIF", kMaxExifBytes + 6);
    meta.exif = TakeExifBlock(exif.data(), exif.size());
    meta.xmp = chunk(XMP_FLAG, "XMP ", kMaxXmpBytes);
    return meta;
}

Status MakeWebpConfig(const EncodeOptions& opt, WebPConfig& config)
{
    const float quality = opt.quality < 0 ? kWebpQuality : float(std::clamp(opt.quality, 1, 100));
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, quality))
        return Status::Fail(ErrorCode::Library, "webp: the encoder's version does not match");
    const int effort = std::clamp(opt.effort, 1, 9);
    if (opt.lossless) {
        // The lossless preset sets both the method and how hard each step tries (its
        // "quality", which in lossless mode only trades time for size).
        if (!WebPConfigLosslessPreset(&config, opt.effort < 0 ? kLosslessLevel : effort))
            return Status::Fail(ErrorCode::Library, "webp: the encoder's version does not match");
        config.exact = 1;  // keep the colour under transparent pixels: the pixels come back
    } else if (opt.effort > 0) {
        config.method = kMethodOfEffort[effort - 1];
    }
    return Status::Ok();
}

Status ImportWebpPicture(const Image& image, WebPPicture& picture)
{
    picture.width = int(image.Width());
    picture.height = int(image.Height());
    picture.use_argb = 1;
    int imported = 0;
    if (image.HasAlpha()) {
        std::vector<uint8_t> rgba(size_t(image.Width()) * image.Height() * 4);
        for (uint32_t y = 0; y < image.Height(); ++y) {
            uint8_t* dst = rgba.data() + size_t(y) * image.Width() * 4;
            for (uint32_t x = 0; x < image.Width(); ++x) {
                std::memcpy(dst + size_t(x) * 4, image.Row(y) + size_t(x) * 3, 3);
                dst[size_t(x) * 4 + 3] = image.AlphaRow(y)[x];
            }
        }
        imported = WebPPictureImportRGBA(&picture, rgba.data(), int(image.Width() * 4));
    } else {
        imported = WebPPictureImportRGB(&picture, image.Pixels(), int(image.RowBytes()));
    }
    if (!imported)
        return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while encoding");
    return Status::Ok();
}

Status DecodeWebp(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("webp", out, [&] { return DecodeWebpUnguarded(in, opt, out); });
}

Status CheckWebpSize(uint32_t width, uint32_t height)
{
    return CheckSides("webp", width, height, kMaxWebpSide);
}

Status EncodeWebp(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("webp", [&] { return EncodeWebpUnguarded(image, opt, out); });
}

}  // namespace imaging
