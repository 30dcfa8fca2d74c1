// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the test DNG files.
#include "support/dng_file.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tiffio.h>

namespace testsupport {

namespace {

// Builds a DNG through libtiff in a temporary file and hands back its bytes. MakeDng puts the
// camera tags into the first directory, then adds the preview, the mosaic, or the preview with the
// mosaic in a sub-directory. WriteMosaic keeps one channel per pixel, turns it into linear light,
// and scales it by exposure, neutral and white level. ChannelOf serves both the samples and the
// pattern tag, so the two agree. PatchPicture stands apart and draws a picture that can be fed in.
double Linear(uint8_t v)
{
    const double c = v / 255.0;
    // Undoes the sRGB curve, which is a straight line near black: 10 gives about 0.0030 by the
    // line, 128 about 0.216 by the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int ChannelOf(char colour)
{
    // The result indexes the RGB bytes of a pixel and the neutral, and is also the code stored in
    // the CFA pattern. Any letter other than R or G counts as blue.
    return colour == 'R' ? 0 : colour == 'G' ? 1 : 2;
}

void WriteRgb(TIFF* tif, const imaging::Image& picture)
{
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.Width());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.Height());
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, picture.Height());
    for (uint32_t y = 0; y < picture.Height(); ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(picture.Row(y)), y, 0);
}

// Needs spec.picture set, at least four letters in spec.cfa and a white level of at most 65535,
// since samples are narrowed to 16 bits.
void WriteMosaic(TIFF* tif, const DngSpec& spec)
{
    const imaging::Image& picture = *spec.picture;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.Width());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.Height());
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, picture.Height());
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    uint8_t pattern[4];
    for (int i = 0; i < 4; ++i)
        pattern[i] = uint8_t(ChannelOf(spec.cfa[i]));
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t white = spec.whiteLevel;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(picture.Width());
    for (uint32_t y = 0; y < picture.Height(); ++y) {
        for (uint32_t x = 0; x < picture.Width(); ++x) {
            // Finds the filter from the pixel's place in the 2 x 2 tile: x = 3, y = 2 gives index
            // 1, the G of "RGGB".
            const int c = ChannelOf(spec.cfa[(y % 2) * 2 + x % 2]);
            const double v = Linear(picture.Row(y)[3 * x + c]) * spec.exposure * spec.neutral[c];
            // Clipping comes before scaling to the white level. With the default neutral, a white
            // pixel's blue is 0.75 * 16383, stored as 12287; at exposure 2 it reaches 1.5 and is
            // held at 16383.
            row[x] = uint16_t(std::lround(std::min(1.0, v) * white));
        }
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
}

}  // namespace

// spec.picture must be set when sensorData is true, spec.preview when it is false.
std::vector<uint8_t> MakeDng(const DngSpec& spec)
{
    std::FILE* file = std::tmpfile();
    if (!file) {
        ADD_FAILURE() << "no temporary file for a DNG";
        return {};
    }
    // TIFFClose closes the descriptor it was given, so libtiff gets a duplicate and `file` stays
    // open for reading back.
    TIFF* tif = TIFFFdOpen(dup(fileno(file)), "test.dng", "w");
    if (!tif) {
        std::fclose(file);
        ADD_FAILURE() << "libtiff cannot write a DNG";
        return {};
    }
    const uint8_t version[4] = {1, 4, 0, 0};
    const uint8_t backward[4] = {1, 1, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tif, TIFFTAG_MAKE, spec.make.c_str());
    TIFFSetField(tif, TIFFTAG_MODEL, spec.model.c_str());
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, (spec.make + " " + spec.model).c_str());
    TIFFSetField(tif, TIFFTAG_DATETIME, spec.dateTime.c_str());
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(spec.orientation));
    // From CIE XYZ (D65) to linear sRGB: the sensor sees sRGB's primaries.
    const float matrix[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                             0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    // One row per sensor channel: D65 white, about (0.9505, 1, 1.089), gives about 1 in the first.
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21));  // D65
    const float neutral[3] = {float(spec.neutral[0]), float(spec.neutral[1]),
                              float(spec.neutral[2])};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    if (!spec.sensorData) {
        WriteRgb(tif, *spec.preview);
        // WriteRgb marked the directory as a reduced image; as the only picture it has to be the
        // main one. This still takes effect because the directory is not written until TIFFClose.
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    } else if (spec.preview) {
        // The zero only reserves room for one offset. libtiff makes the next directory written the
        // sub-directory and fills the offset in, so this tag must be set before
        // TIFFWriteDirectory.
        toff_t sub[1] = {0};
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, sub);
        WriteRgb(tif, *spec.preview);
        TIFFWriteDirectory(tif);
    }
    if (spec.sensorData)
        WriteMosaic(tif, spec);
    // Writes out the pending directory, so the file is complete only after this.
    TIFFClose(tif);
    std::vector<uint8_t> bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::rewind(file);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    std::fclose(file);
    EXPECT_FALSE(bytes.empty()) << "the DNG could not be read back";
    return bytes;
}

imaging::Image PatchPicture(uint32_t width, uint32_t height)
{
    static const imaging::Rgb kPatches[6] = {{200, 60, 50},  {60, 160, 70},   {50, 80, 190},
                                             {210, 190, 60}, {120, 120, 120}, {70, 40, 30}};
    imaging::Image picture;
    EXPECT_TRUE(picture.Allocate(width, height, false));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            imaging::Rgb c{255, 255, 255};
            if (y >= height / 8) {
                // For 96 x 64 the white band is rows 0 to 7; x = 40, y = 36 gives column 1 and
                // band 1, so patch 4, the grey.
                const uint32_t column = x * 3 / width,
                               band = (y - height / 8) * 2 / (height - height / 8);
                c = kPatches[band * 3 + column];
            }
            picture.SetPixel(x, y, c);
        }
    }
    return picture;
}

}  // namespace testsupport
