// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF writing: 8-bit RGB or RGBA in strips, uncompressed, LZW, Deflate or JPEG, with the ICC
// profile, XMP and the EXIF directories.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/tiff_internal.h"

namespace imaging {

namespace tiff {
namespace {

// Where a file of ours keeps its EXIF directories: right after the 8-byte header.
constexpr uint32_t kExifAt = 8;

// Writes the EXIF and GPS directories of `exif` right after the file's header, where libtiff
// leaves them alone (it appends strips and its directory at the end), and points the file's
// directory at them; the descriptive entries become the directory's own tags.
bool WriteExif(TIFF* tif, const TiffExif& exif, ByteWriter& out)
{
    if (!exif.directories.empty() && (out.Size() != kExifAt || !out.Seek(kExifAt) ||
                                      !out.Write(exif.directories.data(), exif.directories.size())))
        return false;
    bool ok = true;
    if (exif.exifIfd != 0)
        ok = TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t{exif.exifIfd});
    if (ok && exif.gpsIfd != 0)
        ok = TIFFSetField(tif, TIFFTAG_GPSIFD, uint64_t{exif.gpsIfd});
    for (const auto& [tag, text] : exif.texts)
        ok = ok && TIFFSetField(tif, tag, text.c_str());
    return ok;
}

// JPEG compresses in blocks of 8 rows, or 16 where the chroma is subsampled down: libtiff
// wants every strip but the last to hold whole blocks.
constexpr uint32_t kJpegStripRows = 16;

Status EncodeOpenTiff(TIFF* tif, const Image& image, uint16_t compression, int jpegQuality,
                      const TiffExif* exif, const LibraryMessages& messages, ByteWriter& out)
{
    const uint32_t w = image.Width(), h = image.Height();
    const uint16_t spp = image.HasAlpha() ? 4 : 3;
    const size_t rowBytes = size_t{w} * spp;
    const bool jpeg = compression == COMPRESSION_JPEG;
    // About 64 KiB a strip: small enough for any reader's buffers, large enough to be cheap.
    size_t stripRows = std::max<size_t>((64 << 10) / rowBytes, 1);
    if (jpeg)
        stripRows = (stripRows + kJpegStripRows - 1) / kJpegStripRows * kJpegStripRows;
    const uint32_t rowsPerStrip = uint32_t(std::min(stripRows, size_t{h}));
    // An opaque picture goes in as YCbCr with the chroma halved both ways, as JPEG files are;
    // JPEG in TIFF has no YCbCr form with alpha, so a picture with alpha keeps RGB.
    const bool ycbcr = jpeg && spp == 3;
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (ok && jpeg)
        ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, jpegQuality);
    if (ok && ycbcr)
        ok = TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2) &&
             TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // libtiff converts
    // The predictor helps the lossless coders only; JPEG has none.
    if (ok && compression != COMPRESSION_NONE && !jpeg)
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    const std::vector<uint8_t>& profile = image.Meta().iccProfile;
    if (ok && !profile.empty() && profile.size() <= kMaxProfileBytes)
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
    const std::vector<uint8_t>& xmp = image.Meta().xmp;
    if (ok && !xmp.empty())
        ok = TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
    if (ok && exif)
        ok = WriteExif(tif, *exif, out);
    if (ok && image.HasAlpha()) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!ok)
        return LibraryFail("tiff", ErrorCode::Library, "cannot set up the directory", messages);
    // libtiff's predictor works on the buffer it is given, so strips go through a copy.
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t top = 0, index = 0; top < h; top += rowsPerStrip, ++index) {
        const uint32_t rows = std::min(rowsPerStrip, h - top);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* rgb = image.Row(top + r);
            uint8_t* dst = strip.data() + r * rowBytes;
            if (spp == 3) {
                std::memcpy(dst, rgb, rowBytes);
                continue;
            }
            const uint8_t* alpha = image.AlphaRow(top + r);
            for (uint32_t x = 0; x < w; ++x, dst += 4, rgb += 3) {
                dst[0] = rgb[0];
                dst[1] = rgb[1];
                dst[2] = rgb[2];
                dst[3] = alpha[x];
            }
        }
        if (TIFFWriteEncodedStrip(tif, index, strip.data(),
                                  static_cast<tmsize_t>(rows * rowBytes)) < 0)
            return LibraryFail(
                "tiff", ErrorCode::Io,
                "cannot write strip " + std::to_string(index) + WriteFailureText(out), messages);
    }
    if (!TIFFFlush(tif))
        return LibraryFail("tiff", ErrorCode::Io,
                           "cannot write the directory" + WriteFailureText(out), messages);
    return Status::Ok();
}

}  // namespace
}  // namespace tiff

Status EncodeTiff(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "tiff: there is no picture to write");
    using Compression = EncodeOptions::TiffCompression;
    uint16_t compression = COMPRESSION_NONE;
    switch (opt.tiffCompression) {
    case Compression::None:
        break;
    case Compression::Lzw:
        compression = COMPRESSION_LZW;
        break;
    case Compression::Deflate:
        compression = COMPRESSION_ADOBE_DEFLATE;
        break;
    case Compression::Jpeg:
        compression = COMPRESSION_JPEG;
        break;
    default:
        return Status::Fail(ErrorCode::Unsupported, "tiff: compression " +
                                                        std::to_string(int(opt.tiffCompression)) +
                                                        " is not one we write");
    }
    const int jpegQuality = opt.quality < 0 ? kDefaultJpegQuality : std::clamp(opt.quality, 1, 100);
    if (!TIFFIsCODECConfigured(compression))
        return Status::Fail(ErrorCode::Unsupported, "tiff: compression " +
                                                        std::to_string(compression) +
                                                        " is missing from libtiff");
    return GuardEncode("tiff", [&] {
        LibraryMessages messages;
        tiff::TiffHandle handle;
        handle.options = tiff::MakeOptions(messages, 0);
        if (!handle.options)
            return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory to start writing");
        // The file takes the EXIF block's byte order, so its directories are copied as they are.
        TiffExif exif;
        const bool withExif =
            !image.Meta().exif.empty() && LayOutExifForTiff(image.Meta().exif, tiff::kExifAt, exif);
        // Classic TIFF holds 4 GiB, more than our largest picture as RGBA.
        const char* mode = !withExif ? "w" : exif.bigEndian ? "wb" : "wl";
        handle.tif = tiff::OpenSink(out, mode, handle.options);
        if (!handle.tif)
            return LibraryFail("tiff", ErrorCode::Io,
                               "cannot start writing" + WriteFailureText(out), messages);
        return tiff::EncodeOpenTiff(handle.tif, image, compression, jpegQuality,
                                    withExif ? &exif : nullptr, messages, out);
    });
}

}  // namespace imaging
