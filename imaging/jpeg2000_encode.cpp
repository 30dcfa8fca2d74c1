// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG 2000 writing through OpenJPEG: 8-bit RGB or RGBA, lossless or at a compression ratio,
// as a JP2 file (with the ICC profile and metadata) or a bare code stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/jpeg2000_internal.h"

namespace imaging {

namespace jpeg2000 {
namespace {

// Resolution levels for a picture: six by default, fewer where a side is too short for them.
uint32_t ResolutionLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    const uint32_t shortest = std::min(width, height);
    while (levels < 6 && (shortest >> levels) > 0)
        ++levels;
    return levels;
}

// The ratio of the raw samples' size to the code stream's for the options, 0 for lossless.
// Quality halves the ratio every 12.5 steps down from 4:1 at 100 (6 bits a pixel): 90 is 7:1,
// 75 is 16:1, 50 is 64:1. On the benchmark's photographs that is 0.6 to 1.6 times the bytes of
// our JPEG at the same quality, at a higher PSNR for each quality. A picture that needs fewer
// bytes than a ratio allows simply gets them, so 90 and 100 may write the same file.
float CompressionRatio(const EncodeOptions& opt)
{
    if (opt.lossless)
        return 0;
    if (opt.jpeg2000Ratio > 0)
        return opt.jpeg2000Ratio;
    if (opt.quality < 0)
        return 0;
    const int quality = std::clamp(opt.quality, 1, 100);
    return float(4 * std::exp2((100 - quality) / 12.5));
}

Status EncodeChecked(const Image& image, const EncodeOptions& opt, bool asFile, ByteWriter& out)
{
    const uint32_t width = image.Width(), height = image.Height();
    const uint32_t count = image.HasAlpha() ? 4 : 3;
    opj_image_cmptparm_t parts[4];
    std::memset(parts, 0, sizeof parts);
    for (uint32_t c = 0; c < count; ++c) {
        parts[c].dx = parts[c].dy = 1;
        parts[c].w = width;
        parts[c].h = height;
        parts[c].prec = 8;
        parts[c].sgnd = 0;
    }
    LibraryMessages messages;
    OpenJpegObjects o;
    o.image = opj_image_create(count, parts, OPJ_CLRSPC_SRGB);
    if (!o.image)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the picture");
    o.image->x1 = width;
    o.image->y1 = height;
    if (count == 4)
        o.image->comps[3].alpha = 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* rgb = image.Row(y);
        const size_t at = size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            o.image->comps[0].data[at + x] = rgb[x * 3];
            o.image->comps[1].data[at + x] = rgb[x * 3 + 1];
            o.image->comps[2].data[at + x] = rgb[x * 3 + 2];
        }
        if (count == 4) {
            const uint8_t* alpha = image.AlphaRow(y);
            for (uint32_t x = 0; x < width; ++x)
                o.image->comps[3].data[at + x] = alpha[x];
        }
    }
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    const float ratio = CompressionRatio(opt);
    parameters.tcp_rates[0] = ratio;
    parameters.irreversible = ratio > 0 ? 1 : 0;
    parameters.tcp_mct = 1;
    parameters.numresolution = int(ResolutionLevels(width, height));
    o.codec = opj_create_compress(asFile ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!o.codec)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the encoder");
    RouteMessages(o.codec, messages);
    if (!opj_setup_encoder(o.codec, &parameters, o.image))
        return LibraryFail("jpeg2000", ErrorCode::Library, "cannot set up the encoder", messages);
    if (Status s = OpenWriteStream(out, o); !s)
        return s;
    if (!opj_start_compress(o.codec, o.image, o.stream) || !opj_encode(o.codec, o.stream) ||
        !opj_end_compress(o.codec, o.stream))
        return LibraryFail("jpeg2000", ErrorCode::Io,
                           "cannot write the picture" + WriteFailureText(out), messages);
    return Status::Ok();
}

Status EncodeWithMetadata(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    MemoryWriter file;
    if (Status s = EncodeChecked(image, opt, true, file); !s)
        return s;
    return WriteWithMetadata(file.Bytes(), image.Meta(), out);
}

}  // namespace
}  // namespace jpeg2000

Status EncodeJpeg2000(const Image& image, const EncodeOptions& opt, bool asFile, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: there is no picture to write");
    const Metadata& meta = image.Meta();
    const bool extra = !meta.iccProfile.empty() || !meta.exif.empty() || !meta.xmp.empty();
    if (asFile && extra && meta.iccProfile.size() <= kMaxProfileBytes)
        return GuardEncode("jpeg2000",
                           [&] { return jpeg2000::EncodeWithMetadata(image, opt, out); });
    return GuardEncode("jpeg2000",
                       [&] { return jpeg2000::EncodeChecked(image, opt, asFile, out); });
}

}  // namespace imaging
