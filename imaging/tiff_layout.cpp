// SPDX-License-Identifier: GPL-3.0-or-later
// The first directory of a TIFF file as the direct reader needs it: size, samples, colour
// model, palette and where alpha is.
#include <string>

#include "imaging/tiff_internal.h"

namespace imaging::tiff {

namespace {

// Fills a TiffLayout in two steps. ReadLayout copies and checks the raw tags; PrepareDirectRead
// then reads those fields back, turns away layouts the row conversions cannot handle, and adds the
// colour sample count, palette pointers and alpha position. The second step therefore needs a
// layout the first has accepted. Optional numbers go through GetTag16, which lets libtiff supply
// its default and uses the fallback if the call fails, while required tags use TIFFGetField so
// that their absence shows.
uint16_t GetTag16(TIFF* tif, uint32_t tag, uint16_t fallback)
{
    uint16_t value = 0;
    return TIFFGetFieldDefaulted(tif, tag, &value) ? value : fallback;
}

}  // namespace

Status ReadLayout(TIFF* tif, const LibraryMessages& messages, TiffLayout& l)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return LibraryFail("tiff", ErrorCode::Corrupt, "the directory gives no image size",
                           messages);
    l.bitsPerSample = GetTag16(tif, TIFFTAG_BITSPERSAMPLE, 1);
    l.samplesPerPixel = GetTag16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    l.planar = GetTag16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    l.sampleFormat = GetTag16(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    l.compression = GetTag16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.orientation = GetTag16(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // A value outside the eight defined orientations, such as 0 or 9, is read as top-left and does
    // not fail the file.
    if (l.orientation < ORIENTATION_TOPLEFT || l.orientation > ORIENTATION_LEFTBOT)
        l.orientation = ORIENTATION_TOPLEFT;
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return LibraryFail("tiff", ErrorCode::Corrupt,
                           "the directory gives no photometric interpretation", messages);
    l.photometric = photometric;
    // ToEightBits divides by 2^bits - 1 for narrow samples, so zero bits must not get past here.
    if (l.samplesPerPixel == 0 || l.bitsPerSample == 0)
        return LibraryFail("tiff", ErrorCode::Corrupt, "the directory gives zero samples or bits",
                           messages);
    if (l.samplesPerPixel > kMaxSamples)
        return Status::Fail(ErrorCode::Unsupported, "tiff: " + std::to_string(l.samplesPerPixel) +
                                                        " samples a pixel; we read up to " +
                                                        std::to_string(kMaxSamples));
    return Status::Ok();
}

// May change `l` before returning false: RGB with two samples leaves colourSamples at 3. The alpha
// fields are written only when alpha is found, so they must come in with their defaults.
bool PrepareDirectRead(TIFF* tif, TiffLayout& l)
{
    if (l.sampleFormat != SAMPLEFORMAT_UINT && l.sampleFormat != SAMPLEFORMAT_VOID)
        return false;
    // UnpackSamples stores each sample in a uint16_t, so wider ones would lose their high bits.
    if (l.bitsPerSample > 16 ||
        (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE))
        return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        l.colourSamples = 1;
        break;
    case PHOTOMETRIC_PALETTE: {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        l.colourSamples = 1;
        l.colourMap[0] = red;
        l.colourMap[1] = green;
        l.colourMap[2] = blue;
        // Some writers store 8-bit values; taking their high byte would give a black picture.
        const size_t entries = size_t{1} << l.bitsPerSample;
        // One entry of 256 or more in any channel settles that the map is 16-bit and ends the
        // scan.
        l.eightBitMap = true;
        for (size_t i = 0; i < entries && l.eightBitMap; ++i)
            l.eightBitMap = red[i] < 256 && green[i] < 256 && blue[i] < 256;
        break;
    }
    case PHOTOMETRIC_RGB:
        l.colourSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        // A file without the InkSet tag counts as CMYK.
        if (GetTag16(tif, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK)
            return false;
        l.colourSamples = 4;
        break;
    case PHOTOMETRIC_YCBCR:
        // The JPEG codec converts to RGB itself; other YCbCr data takes the general path.
        if (l.compression != COMPRESSION_JPEG || l.planar != PLANARCONFIG_CONTIG ||
            l.bitsPerSample != 8 || l.samplesPerPixel < 3)
            return false;
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return false;
        // From here on the layout describes what the decoder delivers, not what the file stores,
        // so the rows convert as plain RGB.
        l.photometric = PHOTOMETRIC_RGB;
        l.colourSamples = 3;
        break;
    default:
        return false;
    }
    // ConvertRow reads colourSamples samples per pixel unchecked; fewer would make it run into the
    // next pixel or past the row.
    if (l.samplesPerPixel < l.colourSamples)
        return false;
    if (l.photometric == PHOTOMETRIC_PALETTE && l.bitsPerSample > 16)
        return false;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) || !extraTypes)
        extraCount = 0;
    // Four RGB samples without an ExtraSamples tag are RGBA from a writer that left it out.
    if (extraCount == 0 && l.photometric == PHOTOMETRIC_RGB && l.samplesPerPixel == 4) {
        l.alphaSample = 3;
    } else {
        // Extra samples follow the colour ones: in RGB with an unspecified extra and then
        // unassociated alpha, i = 1 gives sample 3 + 1 = 4. The first alpha wins, and the second
        // bound keeps the index inside the pixel when the tag lists more extras than there are
        // samples.
        for (uint16_t i = 0; i < extraCount && l.colourSamples + i < l.samplesPerPixel; ++i) {
            if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA ||
                extraTypes[i] == EXTRASAMPLE_UNASSALPHA) {
                l.alphaSample = l.colourSamples + i;
                l.premultiplied = extraTypes[i] == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
        }
    }
    return true;
}

}  // namespace imaging::tiff
