// SPDX-License-Identifier: GPL-3.0-or-later
// The checks a JPEG 2000 file passes before OpenJPEG sees it: the boxes of a JP2 file up to its
// code stream, and the code stream's SIZ segment.
#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/jpeg2000_internal.h"
#include "imaging/limits.h"

namespace imaging::jpeg2000 {

namespace {

// OpenJPEG keeps a few kilobytes of state per tile before decoding anything; below this
// many tiles any picture is fine, above it tiles must cover at least 64 pixels each.
constexpr uint64_t kFreeTileCount = 1024;
// Tile indices are 16 bits wide in the code stream, and the standard allows no more tiles than
// this.
constexpr uint64_t kOpenJpegMaxTiles = 65535;

// The signature is a whole box, its length of 12 and its type included, so skipping these bytes
// lands on the header of the next box.
const uint8_t kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};

// SIZ has to follow SOC directly, so one comparison of four bytes settles both markers.
const uint8_t kCodeStreamStart[4] = {0xff, 0x4f, 0xff, 0x51};  // SOC, then SIZ

// Checks the SIZ segment at the start of a code stream: size, tiles and components.
Status CheckSiz(ByteReader siz, const DecodeOptions& opt, Jpeg2000Header& h)
{
    uint8_t start[4] = {};
    uint16_t length = 0, capabilities = 0, csiz = 0;
    uint32_t xsiz = 0, ysiz = 0, xo = 0, yo = 0, xt = 0, yt = 0, xto = 0, yto = 0;
    // The reads follow the segment's field order, all big-endian, and stop at the first one that
    // fails.
    if (!siz.Read(start, sizeof start) || !siz.ReadU16BE(length) || !siz.ReadU16BE(capabilities) ||
        !siz.ReadU32BE(xsiz) || !siz.ReadU32BE(ysiz) || !siz.ReadU32BE(xo) || !siz.ReadU32BE(yo) ||
        !siz.ReadU32BE(xt) || !siz.ReadU32BE(yt) || !siz.ReadU32BE(xto) || !siz.ReadU32BE(yto) ||
        !siz.ReadU16BE(csiz))
        return Status::Fail(ErrorCode::Truncated, "jpeg2000: the code stream ends in its header");
    if (std::memcmp(start, kCodeStreamStart, sizeof start) != 0)
        return Status::Fail(ErrorCode::Corrupt,
                            "jpeg2000: the code stream does not start with SOC and SIZ");
    // The length counts itself but not the marker: 38 bytes of fixed fields and 3 for each
    // component, so three components need 47.
    if (csiz == 0 || length != 38 + 3 * uint32_t{csiz})
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: the SIZ segment gives " +
                                                    std::to_string(csiz) + " components in " +
                                                    std::to_string(length) + " bytes");
    // The picture is the grid's extent less its origin; an origin at or past the end gives 0
    // rather than a wrapped, huge size.
    const uint64_t width = xsiz > xo ? xsiz - xo : 0;
    const uint64_t height = ysiz > yo ? ysiz - yo : 0;
    if (Status s = CheckDimensions("jpeg2000", width, height, opt.maxPixels); !s)
        return s;
    // The first tile must start at or before the picture's origin and reach past it. The sums are
    // made in 64 bits because two 32-bit fields can overflow, and the zero test also protects the
    // divisions below.
    if (xt == 0 || yt == 0 || xto > xo || yto > yo || uint64_t{xto} + xt <= xo ||
        uint64_t{yto} + yt <= yo)
        return Status::Fail(ErrorCode::Corrupt, "jpeg2000: tiles of " + std::to_string(xt) + " x " +
                                                    std::to_string(yt) +
                                                    " do not cover the picture");
    // Tiles are counted from the tile origin, not the picture's, rounding up for a partly filled
    // last one: 1000 columns from 0 in tiles of 256 make (1000 + 255) / 256 = 4.
    const uint64_t across = (uint64_t{xsiz} - xto + xt - 1) / xt;
    const uint64_t down = (uint64_t{ysiz} - yto + yt - 1) / yt;
    uint64_t tiles = 0;
    // A 256 x 256 picture has 65536 / 64 = 1024, so 1024 tiles pass and 1025 are refused.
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
        // Three bytes describe a component: its sample format, then its horizontal and vertical
        // subsampling steps.
        const uint8_t* comp = siz.Take(3);
        if (!comp)
            return Status::Fail(ErrorCode::Truncated,
                                "jpeg2000: the code stream ends in its header");
        // The low seven bits hold the precision less one and the top bit marks signed samples, so
        // 0x07 and 0x87 both mean 8 bits.
        const uint32_t precision = (comp[0] & 0x7f) + 1u;
        if (precision > kMaxPrecision)
            return Status::Fail(ErrorCode::Unsupported, "jpeg2000: component " + std::to_string(c) +
                                                            " has " + std::to_string(precision) +
                                                            "-bit samples; we read up to " +
                                                            std::to_string(kMaxPrecision));
        // The steps become divisors when StoreDecoded places samples on the picture grid.
        if (comp[1] == 0 || comp[2] == 0)
            return Status::Fail(ErrorCode::Corrupt, "jpeg2000: component " + std::to_string(c) +
                                                        " has a zero subsampling step");
        // The first component sets the picture grid; a reduced one has no agreed meaning.
        if (c == 0 && (comp[1] != 1 || comp[2] != 1))
            return Status::Fail(ErrorCode::Unsupported,
                                "jpeg2000: the first component is subsampled " +
                                    std::to_string(comp[1]) + " x " + std::to_string(comp[2]));
    }
    // The header is filled in only after every check has passed; ChooseReduction later works from
    // this size.
    h.width = uint32_t(width);
    h.height = uint32_t(height);
    // DecodeOnce compares this count with OpenJPEG's for a bare code stream only, since a palette
    // in a JP2 file can change the number of components.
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
        // The first test keeps the subtraction in the second from wrapping.
        if (length < 8 || length - 8 > box.Remaining())
            return Status::Ok();  // OpenJPEG decides what a damaged header box is worth
        const uint8_t* content = box.Take(length - 8);
        // The column count is the third content byte, after a 16-bit entry count, so the box must
        // be at least 11 bytes long before it is read.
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
    // The index serves the error messages only; box 1 is the one after the signature.
    for (int index = 1; in.Remaining() > 0; ++index) {
        uint32_t shortLength = 0;
        char type[4] = {};
        if (!in.ReadU32BE(shortLength) || !in.Read(type, sizeof type))
            return Status::Fail(ErrorCode::Truncated,
                                "jpeg2000: the file ends inside box " + std::to_string(index));
        uint64_t length = shortLength;
        uint64_t header = 8;
        // A short length of 1 means that the real one follows the type as 64 bits, which makes the
        // header 16 bytes.
        if (length == 1) {
            uint32_t high = 0, low = 0;
            if (!in.ReadU32BE(high) || !in.ReadU32BE(low))
                return Status::Fail(ErrorCode::Truncated,
                                    "jpeg2000: the file ends inside box " + std::to_string(index));
            length = (uint64_t{high} << 32) | low;
            header = 16;
        } else if (length == 0) {
            // Zero means the box runs to the end of the file. The header is added back so that the
            // subtraction below yields exactly the bytes that remain.
            length = in.Remaining() + header;
        }
        // A box's length includes its own header; a smaller value would wrap the content length.
        if (length < header)
            return Status::Fail(ErrorCode::Corrupt, "jpeg2000: box " + std::to_string(index) +
                                                        " has an invalid length of " +
                                                        std::to_string(length));
        const uint64_t contentLength = length - header;
        const bool isCodeStream = std::memcmp(type, "jp2c", 4) == 0;
        // Only the code stream box may claim more than the file holds: its SIZ segment can still
        // be checked, and the decoder's strict mode deals with missing data.
        if (contentLength > in.Remaining() && !isCodeStream)
            return Status::Fail(ErrorCode::Truncated, "jpeg2000: box " + std::to_string(index) +
                                                          " runs past the end of the file");
        const size_t available = size_t(std::min<uint64_t>(contentLength, in.Remaining()));
        // A reader of its own confines the checks to this box and leaves `in` at the content's
        // start, so the skip below reaches the next box.
        ByteReader content(in.Data() + in.Position(), available);
        // The walk ends at the first code stream; boxes after it are not examined here.
        if (isCodeStream)
            return CheckSiz(content, opt, h);
        if (std::memcmp(type, "jp2h", 4) == 0)
            if (Status s = CheckJp2Header(content); !s)
                return s;
        in.Skip(available);
    }
    return Status::Fail(ErrorCode::Corrupt, "jpeg2000: the file holds no code stream box");
}

}  // namespace

// Tells the two forms apart by their leading bytes, not by a file name, and sends both to
// CheckSiz, a JP2 file by way of its boxes.
Status CheckHeader(const uint8_t* data, size_t size, const DecodeOptions& opt, Jpeg2000Header& h)
{
    ByteReader probe(data, size);
    if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, 12) == 0) {
        // DecodeOnce picks the OpenJPEG codec by this flag, and DecodeChecked reads metadata boxes
        // only when it is set.
        h.isFile = true;
        return CheckJp2File(probe, opt, h);
    }
    if (size >= sizeof kCodeStreamStart &&
        std::memcmp(data, kCodeStreamStart, sizeof kCodeStreamStart) == 0)
        return CheckSiz(probe, opt, h);
    // Under 12 bytes even a JP2 signature would be incomplete, so such input is reported as cut
    // off rather than corrupt.
    return Status::Fail(size < 12 ? ErrorCode::Truncated : ErrorCode::Corrupt,
                        "jpeg2000: neither a JP2 file nor a code stream");
}

}  // namespace imaging::jpeg2000
