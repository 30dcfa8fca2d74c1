// JPEG 2000 reading and writing through OpenJPEG, from and to memory: the JP2 file format and
// bare code streams; grey, RGB and sYCC with optional alpha, any precision up to 16 bits.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/iso_box.h"

namespace imaging {

namespace {

// We read and write pictures of up to four components: colour and one alpha. The limit is
// checked before OpenJPEG reserves four bytes per sample of each component.
constexpr uint32_t kMaxComponents = 4;

// Wider samples would not survive the reduction to 8 bits in any useful way.
constexpr uint32_t kMaxPrecision = 16;

// OpenJPEG keeps a few kilobytes of state per tile before decoding anything; below this
// many tiles any picture is fine, above it tiles must cover at least 64 pixels each.
constexpr uint64_t kFreeTileCount = 1024;
constexpr uint64_t kOpenJpegMaxTiles = 65535;

const uint8_t kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};

void OnOpenJpegError(const char* text, void* user)
{
    static_cast<LibraryMessages*>(user)->Keep(text);
}

void OnOpenJpegQuiet(const char*, void*)
{
}

// The parts of the SIZ marker segment and the JP2 header we check before OpenJPEG sees them.
struct Jpeg2000Header {
    bool isFile = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;
};

const uint8_t kCodeStreamStart[4] = {0xff, 0x4f, 0xff, 0x51};  // SOC, then SIZ

// Checks the SIZ segment at the start of a code stream: size, tiles and components.
Status CheckSiz(ByteReader siz, const DecodeOptions& opt, Jpeg2000Header& h)
{
    uint8_t start[4] = {};
    uint16_t length = 0, capabilities = 0, csiz = 0;
    uint32_t xsiz = 0, ysiz = 0, xo = 0, yo = 0, xt = 0, yt = 0, xto = 0, yto = 0;
    if (!siz.Read(start, sizeof start) || !siz.ReadU16BE(length) || !siz.ReadU16BE(capabilities) ||
        !siz.ReadU32BE(xsiz) || !siz.ReadU32BE(ysiz) || !siz.ReadU32BE(xo) || !siz.ReadU32BE(yo) ||
        !siz.ReadU32BE(xt) || !siz.ReadU32BE(yt) || !siz.ReadU32BE(xto) || !siz.ReadU32BE(yto) ||
        !siz.ReadU16BE(csiz))
        return Status::Fail(ErrorCode::Truncated, "jpeg2000: the code stream ends in its header");
    if (std::memcmp(start, kCodeStreamStart, sizeof start) != 0)
        return Status::Fail(ErrorCode::Corrupt,
                            "jpeg2000: the code stream does not start with SOC and SIZ");
    if (csiz == 0 || length != 38 + 3 * uint32_t{csiz})
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: the SIZ segment gives " +
                                                    std::to_string(csiz) + " components in " +
                                                    std::to_string(length) + " bytes");
    const uint64_t width = xsiz > xo ? xsiz - xo : 0;
    const uint64_t height = ysiz > yo ? ysiz - yo : 0;
    if (Status s = CheckDimensions("jpeg2000", width, height, opt.maxPixels); !s)
        return s;
    if (xt == 0 || yt == 0 || xto > xo || yto > yo || uint64_t{xto} + xt <= xo ||
        uint64_t{yto} + yt <= yo)
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: tiles of " + std::to_string(xt) + " x " +
                                                    std::to_string(yt) +
                                                    " do not cover the picture");
    const uint64_t across = (uint64_t{xsiz} - xto + xt - 1) / xt;
    const uint64_t down = (uint64_t{ysiz} - yto + yt - 1) / yt;
    uint64_t tiles = 0;
    if (!CheckedMul(across, down, tiles) || tiles > kOpenJpegMaxTiles ||
        (tiles > kFreeTileCount && tiles > width * height / 64))
        return Status::Fail(ErrorCode::TooLarge,
                            "jpeg2000: " + std::to_string(tiles) + " tiles are too many for " +
                                std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (csiz > kMaxComponents)
        return Status::Fail(ErrorCode::Unsupported,
                            "jpeg2000: " + std::to_string(csiz) +
                                " components; we read up to 4 (colour and alpha)");
    for (uint32_t c = 0; c < csiz; ++c) {
        const uint8_t* comp = siz.Take(3);
        if (!comp)
            return Status::Fail(ErrorCode::Truncated,
                                "jpeg2000: the code stream ends in its header");
        const uint32_t precision = (comp[0] & 0x7f) + 1u;
        if (precision > kMaxPrecision)
            return Status::Fail(ErrorCode::Unsupported, "jpeg2000: component " + std::to_string(c) +
                                                            " has " + std::to_string(precision) +
                                                            "-bit samples; we read up to " +
                                                            std::to_string(kMaxPrecision));
        if (comp[1] == 0 || comp[2] == 0)
            return Status::Fail(ErrorCode::Corrupt, "jpeg2000: component " + std::to_string(c) +
                                                        " has a zero subsampling step");
        // The first component sets the picture grid; a reduced one has no agreed meaning.
        if (c == 0 && (comp[1] != 1 || comp[2] != 1))
            return Status::Fail(ErrorCode::Unsupported,
                                "jpeg2000: the first component is subsampled " +
                                    std::to_string(comp[1]) + " x " + std::to_string(comp[2]));
    }
    h.width = uint32_t(width);
    h.height = uint32_t(height);
    h.components = csiz;
    return Status::Ok();
}

// Checks the palette box inside the JP2 header box: OpenJPEG expands each palette column into
// a component of its own.
Status CheckJp2Header(ByteReader box)
{
    uint32_t length = 0;
    char type[4] = {};
    while (box.ReadU32BE(length) && box.Read(type, sizeof type)) {
        if (length < 8 || length - 8 > box.Remaining())
            return Status::Ok();  // OpenJPEG decides what a damaged header box is worth
        const uint8_t* content = box.Take(length - 8);
        if (std::memcmp(type, "pclr", 4) == 0 && length >= 8 + 3 && content[2] > kMaxComponents)
            return Status::Fail(ErrorCode::Unsupported, "jpeg2000: the palette has " +
                                                            std::to_string(content[2]) +
                                                            " columns; we read up to 4");
    }
    return Status::Ok();
}

// Walks the boxes of a JP2 file up to the code stream box and checks what OpenJPEG would
// otherwise reserve memory for unchecked.
Status CheckJp2File(ByteReader in, const DecodeOptions& opt, Jpeg2000Header& h)
{
    in.Skip(sizeof kJp2Signature);
    for (int index = 1; in.Remaining() > 0; ++index) {
        uint32_t shortLength = 0;
        char type[4] = {};
        if (!in.ReadU32BE(shortLength) || !in.Read(type, sizeof type))
            return Status::Fail(ErrorCode::Truncated,
                                "jpeg2000: the file ends inside box " + std::to_string(index));
        uint64_t length = shortLength;
        uint64_t header = 8;
        if (length == 1) {
            uint32_t high = 0, low = 0;
            if (!in.ReadU32BE(high) || !in.ReadU32BE(low))
                return Status::Fail(ErrorCode::Truncated,
                                    "jpeg2000: the file ends inside box " + std::to_string(index));
            length = (uint64_t{high} << 32) | low;
            header = 16;
        } else if (length == 0) {
            length = in.Remaining() + header;
        }
        if (length < header)
            return Status::Fail(ErrorCode::Corrupt, "jpeg2000: box " + std::to_string(index) +
                                                        " has an invalid length of " +
                                                        std::to_string(length));
        const uint64_t contentLength = length - header;
        const bool isCodeStream = std::memcmp(type, "jp2c", 4) == 0;
        if (contentLength > in.Remaining() && !isCodeStream)
            return Status::Fail(ErrorCode::Truncated, "jpeg2000: box " + std::to_string(index) +
                                                          " runs past the end of the file");
        const size_t available = size_t(std::min<uint64_t>(contentLength, in.Remaining()));
        ByteReader content(in.Data() + in.Position(), available);
        if (isCodeStream)
            return CheckSiz(content, opt, h);
        if (std::memcmp(type, "jp2h", 4) == 0)
            if (Status s = CheckJp2Header(content); !s)
                return s;
        in.Skip(available);
    }
    return Status::Fail(ErrorCode::Corrupt, "jpeg2000: the file holds no code stream box");
}

// The file bytes OpenJPEG reads through its stream callbacks.
struct StreamSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

OPJ_SIZE_T ReadSource(void* dst, OPJ_SIZE_T n, void* user)
{
    auto* src = static_cast<StreamSource*>(user);
    if (src->pos >= src->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t count = std::min<uint64_t>(n, src->size - src->pos);
    std::memcpy(dst, src->data + src->pos, count);
    src->pos += count;
    return static_cast<OPJ_SIZE_T>(count);
}

OPJ_OFF_T SkipSource(OPJ_OFF_T n, void* user)
{
    auto* src = static_cast<StreamSource*>(user);
    if (n < 0) {
        if (uint64_t(-n) > src->pos)
            return -1;
        src->pos -= uint64_t(-n);
        return n;
    }
    if (uint64_t(n) > src->size - src->pos) {
        src->pos = src->size;
        return -1;
    }
    src->pos += uint64_t(n);
    return n;
}

OPJ_BOOL SeekSource(OPJ_OFF_T pos, void* user)
{
    auto* src = static_cast<StreamSource*>(user);
    if (pos < 0 || uint64_t(pos) > src->size)
        return OPJ_FALSE;
    src->pos = uint64_t(pos);
    return OPJ_TRUE;
}

// Owns what one decode or encode holds from OpenJPEG.
struct OpenJpegObjects {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~OpenJpegObjects()
    {
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

void RouteMessages(opj_codec_t* codec, LibraryMessages& messages)
{
    opj_set_info_handler(codec, OnOpenJpegQuiet, nullptr);
    opj_set_warning_handler(codec, OnOpenJpegQuiet, nullptr);
    opj_set_error_handler(codec, OnOpenJpegError, &messages);
}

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
    StreamSource source{data, size, 0};
    o.stream = opj_stream_create(64 << 10, OPJ_TRUE);
    if (!o.stream)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the stream");
    opj_stream_set_read_function(o.stream, ReadSource);
    opj_stream_set_skip_function(o.stream, SkipSource);
    opj_stream_set_seek_function(o.stream, SeekSource);
    opj_stream_set_user_data(o.stream, &source, nullptr);
    opj_stream_set_user_data_length(o.stream, size);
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

void AppendU32BE(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(v >> shift));
}

// Splits a run of boxes; false when they do not add up (the boxes before the damage are kept).
bool SplitBoxes(const uint8_t* data, size_t size, std::vector<IsoBox>& boxes)
{
    ByteReader in(data, size);
    IsoBox box;
    while (NextIsoBox(in, box))
        boxes.push_back(box);
    return in.Remaining() == 0;
}

// The boxes that carry EXIF and XMP in a JP2 file: "uuid" boxes named by these.
constexpr uint32_t kUuidBox = 0x75756964;  // uuid
constexpr uint8_t kExifUuid[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E',
                                   'x', 'i', 'f', '-', '>', 'J', 'P', '2'};
constexpr uint8_t kXmpUuid[16] = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                  0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
constexpr size_t kMaxXmpBytes = 4u << 20;

// The EXIF block and XMP packet of the file's top-level boxes, the first of each; a block too
// large to be real is left out (a damaged one is dropped later, when it is fitted).
void ReadMetadataBoxes(const uint8_t* data, size_t size, Metadata& meta)
{
    std::vector<IsoBox> boxes;
    SplitBoxes(data, size, boxes);  // the boxes before any damage are still good
    for (const IsoBox& box : boxes) {
        if (box.type != kUuidBox || box.body.Size() < 16)
            continue;
        const uint8_t* uuid = box.body.Data();
        const uint8_t* payload = uuid + 16;
        size_t length = box.body.Size() - 16;
        if (std::memcmp(uuid, kExifUuid, 16) == 0 && meta.exif.empty()) {
            static const uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
            if (length >= 6 && std::memcmp(payload, kExifPrefix, 6) == 0) {
                payload += 6;
                length -= 6;
            }
            if (length <= kMaxExifBytes)
                meta.exif.assign(payload, payload + length);
        } else if (std::memcmp(uuid, kXmpUuid, 16) == 0 && meta.xmp.empty() &&
                   length <= kMaxXmpBytes) {
            meta.xmp.assign(payload, payload + length);
        }
    }
}

Status DecodeChecked(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    const uint8_t* data = in.Data() + in.Position();
    const size_t size = in.Remaining();
    Jpeg2000Header header;
    ByteReader probe(data, size);
    if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, 12) == 0) {
        header.isFile = true;
        if (Status s = CheckJp2File(probe, opt, header); !s)
            return s;
    } else if (size >= sizeof kCodeStreamStart &&
               std::memcmp(data, kCodeStreamStart, sizeof kCodeStreamStart) == 0) {
        if (Status s = CheckSiz(probe, opt, header); !s)
            return s;
    } else {
        return Status::Fail(size < 12 ? ErrorCode::Truncated : ErrorCode::Corrupt,
                            "jpeg2000: neither a JP2 file nor a code stream");
    }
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

// The sink OpenJPEG writes through.
OPJ_SIZE_T WriteSink(void* src, OPJ_SIZE_T n, void* user)
{
    return WriteFromLibrary(*static_cast<ByteWriter*>(user), src, n) ? n
                                                                     : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipSink(OPJ_OFF_T n, void* user)
{
    auto* sink = static_cast<ByteWriter*>(user);
    const uint64_t here = sink->Tell();
    if (n < 0 && uint64_t(-n) > here)
        return -1;
    return sink->Seek(here + uint64_t(n)) ? n : -1;
}

OPJ_BOOL SeekSink(OPJ_OFF_T pos, void* user)
{
    return pos >= 0 && static_cast<ByteWriter*>(user)->Seek(uint64_t(pos)) ? OPJ_TRUE : OPJ_FALSE;
}

// Resolution levels for a picture: six by default, fewer where a side is too short for them.
uint32_t ResolutionLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    const uint32_t shortest = std::min(width, height);
    while (levels < 6 && (shortest >> levels) > 0)
        ++levels;
    return levels;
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
    parameters.tcp_rates[0] = opt.jpeg2000Ratio > 0 ? opt.jpeg2000Ratio : 0;
    parameters.irreversible = opt.jpeg2000Ratio > 0 ? 1 : 0;
    parameters.tcp_mct = 1;
    parameters.numresolution = int(ResolutionLevels(width, height));
    o.codec = opj_create_compress(asFile ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!o.codec)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the encoder");
    RouteMessages(o.codec, messages);
    if (!opj_setup_encoder(o.codec, &parameters, o.image))
        return LibraryFail("jpeg2000", ErrorCode::Library, "cannot set up the encoder", messages);
    o.stream = opj_stream_create(64 << 10, OPJ_FALSE);
    if (!o.stream)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the stream");
    opj_stream_set_write_function(o.stream, WriteSink);
    opj_stream_set_skip_function(o.stream, SkipSink);
    opj_stream_set_seek_function(o.stream, SeekSink);
    opj_stream_set_user_data(o.stream, &out, nullptr);
    if (!opj_start_compress(o.codec, o.image, o.stream) || !opj_encode(o.codec, o.stream) ||
        !opj_end_compress(o.codec, o.stream))
        return LibraryFail("jpeg2000", ErrorCode::Io,
                           "cannot write the picture" + WriteFailureText(out), messages);
    return Status::Ok();
}

void AppendUuidBox(std::vector<uint8_t>& boxes, const uint8_t (&uuid)[16],
                   const std::vector<uint8_t>& payload)
{
    AppendU32BE(boxes, uint32_t(8 + 16 + payload.size()));
    AppendU32BE(boxes, kUuidBox);
    boxes.insert(boxes.end(), uuid, uuid + 16);
    boxes.insert(boxes.end(), payload.begin(), payload.end());
}

// OpenJPEG's JP2 writer gives every file an enumerated colour box and cannot take an ICC
// profile or metadata, so the file is rebuilt from the boxes it wrote: with a profile, the
// header box's colour box is replaced by one that holds it (method 2, a restricted ICC
// profile); the EXIF and XMP boxes follow the header box.
Status WriteWithMetadata(const std::vector<uint8_t>& file, const Metadata& meta, ByteWriter& out)
{
    constexpr uint32_t kHeaderBox = 0x6a703268;  // jp2h
    constexpr uint32_t kColourBox = 0x636f6c72;  // colr
    const std::vector<uint8_t>& profile = meta.iccProfile;
    std::vector<IsoBox> top, inner;
    std::vector<uint8_t> header;
    bool placed = profile.empty();
    bool found = false;
    if (SplitBoxes(file.data(), file.size(), top))
        for (const IsoBox& box : top) {
            if (box.type != kHeaderBox || found)
                continue;
            found = true;
            if (!SplitBoxes(box.body.Data(), box.body.Size(), inner))
                break;
            std::vector<uint8_t> children;
            for (const IsoBox& child : inner) {
                if (child.type == kColourBox && !profile.empty())
                    continue;
                children.insert(children.end(), child.whole.Data(),
                                child.whole.Data() + child.whole.Size());
                if (!placed) {  // right after the image header box, which comes first
                    AppendU32BE(children, uint32_t(8 + 3 + profile.size()));
                    AppendU32BE(children, kColourBox);
                    children.insert(children.end(), {2, 0, 0});
                    children.insert(children.end(), profile.begin(), profile.end());
                    placed = true;
                }
            }
            AppendU32BE(header, uint32_t(8 + children.size()));
            AppendU32BE(header, kHeaderBox);
            header.insert(header.end(), children.begin(), children.end());
        }
    if (!found || !placed)
        return Status::Fail(ErrorCode::Library,
                            "jpeg2000: cannot place the colour profile or metadata in the file");
    if (!meta.exif.empty())
        AppendUuidBox(header, kExifUuid, meta.exif);
    if (!meta.xmp.empty())
        AppendUuidBox(header, kXmpUuid, meta.xmp);
    for (const IsoBox& box : top) {
        const bool ok = box.type == kHeaderBox ? out.Write(header.data(), header.size())
                                               : out.Write(box.whole.Data(), box.whole.Size());
        if (!ok)
            return Status::Fail(ErrorCode::Io,
                                "jpeg2000: cannot write the picture" + WriteFailureText(out));
    }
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

Status DecodeJpeg2000(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("jpeg2000", out, [&] { return DecodeChecked(in, opt, out); });
}

Status EncodeJpeg2000(const Image& image, const EncodeOptions& opt, bool asFile, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: there is no picture to write");
    const Metadata& meta = image.Meta();
    const bool extra = !meta.iccProfile.empty() || !meta.exif.empty() || !meta.xmp.empty();
    if (asFile && extra && meta.iccProfile.size() <= kMaxProfileBytes)
        return GuardEncode("jpeg2000", [&] { return EncodeWithMetadata(image, opt, out); });
    return GuardEncode("jpeg2000", [&] { return EncodeChecked(image, opt, asFile, out); });
}

}  // namespace imaging
