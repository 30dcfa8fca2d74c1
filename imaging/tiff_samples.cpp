// SPDX-License-Identifier: GPL-3.0-or-later
// The direct reader's rows: raw TIFF samples of any width up to 16 bits turned into 8-bit RGB
// and alpha.
#include <algorithm>
#include <cstring>

#include "imaging/tiff_internal.h"

namespace imaging::tiff {

namespace {

// A sample of `bits` bits as 8 bits: wider samples keep their high bits, narrower ones are
// stretched so that the largest value is 255.
inline uint8_t ToEightBits(uint32_t v, unsigned bits)
{
    if (bits == 8)
        return uint8_t(v);
    // A 12-bit 4095 becomes 4095 >> 4 = 255.
    if (bits > 8)
        return uint8_t(v >> (bits - 8));
    // A 4-bit 7 becomes 7 * 255 / 15 = 119, and 15 becomes 255.
    return uint8_t(v * 255 / ((1u << bits) - 1));
}

}  // namespace

// With a stride of samplesPerPixel, a separately stored plane lands in the interleaved order
// ConvertRow reads. Samples are taken as one unbroken run of bits, so padding between rows is not
// skipped within a call.
void UnpackSamples(const uint8_t* src, uint32_t count, unsigned bits, uint16_t* dst,
                   uint32_t stride)
{
    if (bits == 8) {
        for (uint32_t i = 0; i < count; ++i)
            dst[size_t{i} * stride] = src[i];
        return;
    }
    if (bits == 16) {
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t v;
            // Copied bytewise because `src` need not be aligned for uint16_t.
            std::memcpy(&v, src + size_t{i} * 2, 2);
            dst[size_t{i} * stride] = v;
        }
        return;
    }
    uint64_t bitPos = 0;
    for (uint32_t i = 0; i < count; ++i, bitPos += bits) {
        uint32_t v = 0;
        // A sample may straddle bytes: with 12 bits, the second starts at bit 12, taking the low
        // half of byte 1 and then all of byte 2.
        for (unsigned b = 0; b < bits; ++b) {
            const uint64_t at = bitPos + b;
            v = (v << 1) | ((src[at >> 3] >> (7 - (at & 7))) & 1u);
        }
        dst[size_t{i} * stride] = uint16_t(v);
    }
}

// Expects interleaved samples and a layout PrepareDirectRead accepted. Pass `alpha` only when
// alphaSample is not -1, since it is used as an index unchecked.
void ConvertRow(const TiffLayout& l, const uint16_t* samples, uint8_t* rgb, uint8_t* alpha)
{
    const unsigned bits = l.bitsPerSample;
    const uint32_t spp = l.samplesPerPixel;
    for (uint32_t x = 0; x < l.width; ++x, samples += spp, rgb += 3) {
        switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE: {
            uint8_t v = ToEightBits(samples[0], bits);
            if (l.photometric == PHOTOMETRIC_MINISWHITE)
                v = uint8_t(255 - v);
            rgb[0] = rgb[1] = rgb[2] = v;
            break;
        }
        case PHOTOMETRIC_PALETTE: {
            const uint16_t index = samples[0];  // below 2^bits, the size of the map
            for (int c = 0; c < 3; ++c)
                rgb[c] = l.eightBitMap ? uint8_t(l.colourMap[c][index])
                                       : uint8_t(l.colourMap[c][index] >> 8);
            break;
        }
        case PHOTOMETRIC_RGB:
            for (int c = 0; c < 3; ++c)
                rgb[c] = ToEightBits(samples[c], bits);
            break;
        case PHOTOMETRIC_SEPARATED: {
            // Naive CMYK, no colour management: R = (255 - C)(255 - K) / 255, rounded.
            const uint32_t inkFree = 255 - ToEightBits(samples[3], bits);
            for (int c = 0; c < 3; ++c) {
                // Adding 128 and folding the high byte back in divides by 255 with rounding. For C
                // = 100 and K = 55, inkFree is 200 and t is 20128, which becomes (78 + 20128) >> 8
                // = 78, so R = 200 - 78 = 122.
                uint32_t t = ToEightBits(samples[c], bits) * inkFree + 128;
                t = ((t >> 8) + t) >> 8;
                rgb[c] = uint8_t(inkFree - t);
            }
            break;
        }
        default:
            break;
        }
        if (alpha) {
            const uint8_t a = ToEightBits(samples[l.alphaSample], bits);
            alpha[x] = a;
            // Must follow the colour conversion, as it rewrites the finished 8-bit values: a
            // stored 100 under alpha 128 becomes 100 * 255 / 128 = 199.
            if (l.premultiplied)
                Unpremultiply(rgb, a);
        }
    }
}

// Returns false before writing anything, so the same row can still go through UnpackSamples and
// ConvertRow.
bool ConvertRowFast(const TiffLayout& l, const uint8_t* src, uint8_t* rgb, uint8_t* alpha)
{
    const uint32_t spp = l.samplesPerPixel;
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    // `alpha` is not written here: a single grey sample leaves no room for an alpha sample.
    if (l.bitsPerSample == 1 && spp == 1 && grey) {
        // Bilevel scans: a whole byte of pixels at a time.
        const uint8_t zero = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
        for (uint32_t x = 0; x < l.width; x += 8) {
            const uint8_t bits = src[x >> 3];
            // The last byte may be partly padding: at width 10 the second byte gives only its top
            // two bits.
            const uint32_t end = std::min(l.width - x, 8u);
            for (uint32_t i = 0; i < end; ++i, rgb += 3)
                rgb[0] = rgb[1] = rgb[2] = ((bits >> (7 - i)) & 1) ? uint8_t(~zero) : zero;
        }
        return true;
    }
    // With separate planes `src` would not hold a pixel's samples side by side, and associated
    // alpha needs the division in ConvertRow.
    if (l.bitsPerSample != 8 || l.planar != PLANARCONFIG_CONTIG || l.premultiplied)
        return false;
    if (l.photometric == PHOTOMETRIC_RGB) {
        if (spp == 3 && !alpha) {
            std::memcpy(rgb, src, size_t{l.width} * 3);
            return true;
        }
        // Stepping by spp passes over extra samples that are not alpha.
        for (uint32_t x = 0; x < l.width; ++x, src += spp, rgb += 3) {
            rgb[0] = src[0];
            rgb[1] = src[1];
            rgb[2] = src[2];
            if (alpha)
                alpha[x] = src[l.alphaSample];
        }
        return true;
    }
    if (l.photometric == PHOTOMETRIC_MINISBLACK) {
        for (uint32_t x = 0; x < l.width; ++x, src += spp, rgb += 3) {
            rgb[0] = rgb[1] = rgb[2] = src[0];
            if (alpha)
                alpha[x] = src[l.alphaSample];
        }
        return true;
    }
    // Palette, CMYK and 8-bit white-is-zero rows end here and need ConvertRow.
    return false;
}

}  // namespace imaging::tiff
