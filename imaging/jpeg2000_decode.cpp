// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG 2000 reading through OpenJPEG: the checked file decoded, at a reduced resolution when
// only a thumbnail is wanted, and its components turned into 8-bit RGB and alpha.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/jpeg2000_internal.h"

namespace imaging {

namespace jpeg2000 {
namespace {

// The largest reduction (a power of two per step) that keeps the picture at least as wide or
// as high as the caller asked, and that every component has resolutions for.
uint32_t ChooseReduction(opj_codec_t* codec, const Jpeg2000Header& h, const DecodeOptions& opt)
{
    if (opt.minWidth == 0 || opt.minHeight == 0)
        return 0;
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return 0;
    uint32_t levels = 32;
    for (uint32_t c = 0; c < info->nbcomps && info->m_default_tile_info.tccp_info; ++c)
        levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
    opj_destroy_cstr_info(&info);
    uint32_t reduction = 0;
    while (reduction + 1 < levels && ((h.width >> (reduction + 1)) >= opt.minWidth ||
                                      (h.height >> (reduction + 1)) >= opt.minHeight))
        ++reduction;
    return reduction;
}

// A sample brought to 8 bits: signed ones are moved into the unsigned range first, wider
// ones keep their high bits, narrower ones are stretched so that the largest value is 255.
inline int32_t SampleToEightBits(int32_t v, uint32_t precision, bool isSigned)
{
    if (isSigned)
        v += int32_t(1) << (precision - 1);
    const int32_t top = (int32_t(1) << precision) - 1;
    v = std::clamp(v, 0, top);
    if (precision == 8)
        return v;
    if (precision > 8)
        return v >> (precision - 8);
    return (v * 255 + top / 2) / top;
}

// The components that make colour and alpha, and how to reach a pixel of each.
struct ComponentMap {
    int colour[3] = {-1, -1, -1};  // grey uses colour[0] only
    int alpha = -1;
    int black = -1;  // the K of CMYK
    bool grey = false;
    bool sycc = false;
    bool cmyk = false;
};

Status MapComponents(const opj_image_t& image, ComponentMap& map)
{
    const uint32_t count = image.numcomps;
    if (count == 0 || count > kMaxComponents)
        return Status::Fail(ErrorCode::Unsupported, "jpeg2000: " + std::to_string(count) +
                                                        " decoded components; we read 1 to 4");
    if (image.color_space == OPJ_CLRSPC_EYCC)
        return Status::Fail(ErrorCode::Unsupported, "jpeg2000: e-YCC colour is not supported");
    for (uint32_t c = 0; c < count; ++c)
        if (image.comps[c].alpha && map.alpha < 0)
            map.alpha = int(c);
    map.cmyk = image.color_space == OPJ_CLRSPC_CMYK && count == 4 && map.alpha < 0;
    if (map.cmyk)
        map.black = 3;
    else if (map.alpha < 0 && (count == 2 || count == 4))
        map.alpha = int(count - 1);  // grey + alpha, RGB + alpha by convention
    int colourCount = 0;
    for (uint32_t c = 0; c < count && colourCount < 3; ++c)
        if (int(c) != map.alpha)
            map.colour[colourCount++] = int(c);
    map.grey = colourCount < 3;
    map.sycc = image.color_space == OPJ_CLRSPC_SYCC && !map.grey;
    for (uint32_t c = 0; c < count; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 ||
            comp.prec == 0 || comp.prec > kMaxPrecision)
            return Status::Fail(ErrorCode::Corrupt,
                                "jpeg2000: component " + std::to_string(c) + " was not decoded");
    }
    return Status::Ok();
}

inline uint32_t CeilDiv(uint32_t a, uint32_t b)
{
    return uint32_t((uint64_t{a} + b - 1) / b);
}

// For each position along one side of the picture (origin and length in picture pixels at the
// decoded resolution), the sample of a component taken `step` times less often, whose own
// samples start at `first` and number `count`. Subsampled components are repeated.
std::vector<uint32_t> SampleIndices(uint32_t origin, uint32_t length, uint32_t step, uint32_t first,
                                    uint32_t count)
{
    std::vector<uint32_t> indices(length);
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t at = uint32_t((uint64_t{origin} + i) / step);
        indices[i] = std::min(at > first ? at - first : 0, count - 1);
    }
    return indices;
}

// sYCC to RGB at the components' own precision.
inline void SyccToRgb(int32_t y, int32_t cb, int32_t cr, uint32_t precision, int32_t rgb[3])
{
    const int32_t offset = int32_t(1) << (precision - 1);
    const int32_t top = (int32_t(1) << precision) - 1;
    cb -= offset;
    cr -= offset;
    rgb[0] = std::clamp(y + int32_t(1.402 * cr), 0, top);
    rgb[1] = std::clamp(y - int32_t(0.344 * cb + 0.714 * cr), 0, top);
    rgb[2] = std::clamp(y + int32_t(1.772 * cb), 0, top);
}

Status StoreDecoded(const opj_image_t& image, Image& out)
{
    ComponentMap map;
    if (Status s = MapComponents(image, map); !s)
        return s;
    // The picture grid at the decoded resolution; each component is placed on it by its
    // subsampling step (the header check kept the first one at full resolution).
    const uint32_t scale = 1u << std::min<uint32_t>(image.comps[0].factor, 31);
    const uint32_t originX = CeilDiv(image.x0, scale), originY = CeilDiv(image.y0, scale);
    const uint32_t width = CeilDiv(image.x1, scale) - originX;
    const uint32_t height = CeilDiv(image.y1, scale) - originY;
    if (Status s = CheckDimensions("jpeg2000", width, height); !s)
        return s;
    if (Status s = out.Allocate(width, height, map.alpha >= 0); !s)
        return s;
    // Slots: red or grey, green, blue, alpha, black.
    const int used[5] = {map.colour[0], map.colour[1], map.colour[2], map.alpha, map.black};
    std::vector<uint32_t> columns[5], rowsOf[5];
    for (int k = 0; k < 5; ++k) {
        if (used[k] < 0)
            continue;
        const opj_image_comp_t& comp = image.comps[used[k]];
        columns[k] = SampleIndices(originX, width, comp.dx, CeilDiv(comp.x0, scale), comp.w);
        rowsOf[k] = SampleIndices(originY, height, comp.dy, CeilDiv(comp.y0, scale), comp.h);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const int32_t* rows[5] = {};
        for (int k = 0; k < 5; ++k)
            if (used[k] >= 0)
                rows[k] = image.comps[used[k]].data + size_t{rowsOf[k][y]} * image.comps[used[k]].w;
        uint8_t* rgb = out.Row(y);
        for (uint32_t x = 0; x < width; ++x, rgb += 3) {
            int32_t v[5] = {};
            for (int k = 0; k < 5; ++k)
                if (rows[k])
                    v[k] = rows[k][columns[k][x]];
            if (map.grey) {
                const opj_image_comp_t& c = image.comps[used[0]];
                rgb[0] = rgb[1] = rgb[2] = uint8_t(SampleToEightBits(v[0], c.prec, c.sgnd));
            } else if (map.sycc) {
                const opj_image_comp_t& c = image.comps[used[0]];
                int32_t converted[3];
                int32_t unsignedV[3];
                for (int k = 0; k < 3; ++k)
                    unsignedV[k] = c.sgnd ? v[k] + (int32_t(1) << (c.prec - 1)) : v[k];
                SyccToRgb(unsignedV[0], unsignedV[1], unsignedV[2], c.prec, converted);
                for (int k = 0; k < 3; ++k)
                    rgb[k] = uint8_t(SampleToEightBits(converted[k], c.prec, false));
            } else if (map.cmyk) {
                // Naive CMYK, no colour management: R = (255 - C)(255 - K) / 255.
                const opj_image_comp_t& black = image.comps[map.black];
                const int32_t inkFree = 255 - SampleToEightBits(v[4], black.prec, black.sgnd);
                for (int k = 0; k < 3; ++k) {
                    const opj_image_comp_t& c = image.comps[used[k]];
                    const int32_t ink = SampleToEightBits(v[k], c.prec, c.sgnd);
                    rgb[k] = uint8_t((255 - ink) * inkFree / 255);
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    const opj_image_comp_t& c = image.comps[used[k]];
                    rgb[k] = uint8_t(SampleToEightBits(v[k], c.prec, c.sgnd));
                }
            }
            if (map.alpha >= 0) {
                const opj_image_comp_t& c = image.comps[map.alpha];
                out.AlphaRow(y)[x] = uint8_t(SampleToEightBits(v[3], c.prec, c.sgnd));
            }
        }
    }
    return Status::Ok();
}

// Decodes the whole picture, or a reduced one when `allowReduction` and the caller asked for
// no more than a thumbnail; `reduced` tells which happened.
Status DecodeOnce(const uint8_t* data, size_t size, const Jpeg2000Header& h,
                  const DecodeOptions& opt, bool allowReduction, bool& reduced, Image& out)
{
    reduced = false;
    LibraryMessages messages;
    OpenJpegObjects o;
    o.codec = opj_create_decompress(h.isFile ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!o.codec)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the decoder");
    RouteMessages(o.codec, messages);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(o.codec, &parameters))
        return LibraryFail("jpeg2000", ErrorCode::Library, "cannot set up the decoder", messages);
    // A cut-off code stream is refused rather than shown half decoded.
    opj_decoder_set_strict_mode(o.codec, OPJ_TRUE);
    if (Status s = OpenReadStream(data, size, o); !s)
        return s;
    if (!opj_read_header(o.stream, o.codec, &o.image) || !o.image)
        return LibraryFail("jpeg2000", ErrorCode::Corrupt, "cannot read the header", messages);
    // OpenJPEG's own view of the size must agree with what was checked.
    const uint64_t width = o.image->x1 > o.image->x0 ? o.image->x1 - o.image->x0 : 0;
    const uint64_t height = o.image->y1 > o.image->y0 ? o.image->y1 - o.image->y0 : 0;
    if (Status s = CheckDimensions("jpeg2000", width, height, opt.maxPixels); !s)
        return s;
    if (o.image->numcomps != h.components && !h.isFile)
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: the header changed while read");
    const uint32_t reduction = allowReduction ? ChooseReduction(o.codec, h, opt) : 0;
    if (reduction > 0 && !opj_set_decoded_resolution_factor(o.codec, reduction))
        return LibraryFail("jpeg2000", ErrorCode::Library, "cannot reduce the resolution",
                           messages);
    reduced = reduction > 0;
    if (!opj_decode(o.codec, o.stream, o.image) || !opj_end_decompress(o.codec, o.stream))
        return LibraryFail("jpeg2000", ErrorCode::Corrupt, "cannot decode the pixels", messages);
    if (Status s = StoreDecoded(*o.image, out); !s)
        return s;
    const OPJ_BYTE* profile = o.image->icc_profile_buf;
    const OPJ_UINT32 profileSize = o.image->icc_profile_len;
    if (profile && profileSize > 0 && profileSize <= kMaxProfileBytes)
        out.Meta().iccProfile.assign(profile, profile + profileSize);
    return Status::Ok();
}

Status DecodeChecked(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    const uint8_t* data = in.Data() + in.Position();
    const size_t size = in.Remaining();
    Jpeg2000Header header;
    if (Status s = CheckHeader(data, size, opt, header); !s)
        return s;
    bool reduced = false;
    Status s = DecodeOnce(data, size, header, opt, true, reduced, out);
    // A tile may carry fewer resolutions than the main header promised; try at full size.
    if (!s && reduced) {
        out.Clear();
        s = DecodeOnce(data, size, header, opt, false, reduced, out);
    }
    if (s && header.isFile)
        ReadMetadataBoxes(data, size, out.Meta());
    return s;
}

}  // namespace
}  // namespace jpeg2000

Status DecodeJpeg2000(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("jpeg2000", out, [&] { return jpeg2000::DecodeChecked(in, opt, out); });
}

}  // namespace imaging
