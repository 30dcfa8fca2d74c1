// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF writing: 8-bit RGB or RGBA in strips, uncompressed, LZW, Deflate or JPEG, with the ICC
// profile, XMP and the EXIF directories; taking rows, and the whole picture through the rows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/band_codecs.h"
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

// Classic TIFF addresses 4 GiB; a larger picture (which only a streamed conversion brings)
// fails before its first strip when its samples alone would not fit. A compressed file that
// grows past the limit fails at the strip that crosses it.
constexpr uint64_t kMaxTiffBytes = (uint64_t{1} << 32) - (uint64_t{1} << 20);

Status CompressionOf(const EncodeOptions& opt, uint16_t& compression)
{
    using Compression = EncodeOptions::TiffCompression;
    switch (opt.tiffCompression) {
    case Compression::None:
        compression = COMPRESSION_NONE;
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
    if (!TIFFIsCODECConfigured(compression))
        return Status::Fail(ErrorCode::Unsupported, "tiff: compression " +
                                                        std::to_string(compression) +
                                                        " is missing from libtiff");
    return Status::Ok();
}

// The TIFF encoder taking rows: 8-bit RGB or RGBA in strips of about 64 KiB, each encoded once
// its rows are in. The whole-picture encoder hands it the picture's rows.
class TiffSink final : public BandSink {
public:
    TiffSink(const EncodeOptions& opt, ByteWriter& out, HeldBytes* held)
        : m_options(opt), m_out(out), m_meter(held)
    {
    }

    Status Start(const BandInfo& info) override
    {
        try {
            return StartUnguarded(info);
        } catch (const std::bad_alloc&) {
            return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory to start writing");
        }
    }

    Status WriteRows(uint32_t count, const uint8_t* const* rgb,
                     const uint8_t* const* alpha) override
    {
        if (!m_handle.tif || m_failed)
            return Status::Fail(ErrorCode::Library, "tiff: the encoder stopped before");
        if (count > m_height - m_rowsIn)
            return Fail(ErrorCode::Library,
                        "more rows than the picture's " + std::to_string(m_height));
        if (m_samples == 4 && !alpha)
            return Fail(ErrorCode::Library, "rows without the alpha the picture was said to have");
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* dst = m_strip.data() + m_stripFilled * m_rowBytes;
            if (m_samples == 3) {
                std::memcpy(dst, rgb[i], m_rowBytes);
            } else {
                const uint8_t* src = rgb[i];
                const uint8_t* a = alpha[i];
                for (uint32_t x = 0; x < m_width; ++x, dst += 4, src += 3) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                    dst[3] = a[x];
                }
            }
            ++m_rowsIn;
            if (++m_stripFilled == m_rowsPerStrip || m_rowsIn == m_height)
                if (Status s = WriteStrip(); !s)
                    return s;
        }
        return Status::Ok();
    }

    Status Finish() override
    {
        if (!m_handle.tif || m_failed)
            return Status::Fail(ErrorCode::Library, "tiff: the encoder stopped before");
        if (m_rowsIn != m_height)
            return Fail(ErrorCode::Library, "the picture ended after " + std::to_string(m_rowsIn) +
                                                " of its " + std::to_string(m_height) + " rows");
        if (!TIFFFlush(m_handle.tif))
            return Fail(ErrorCode::Io, "cannot write the directory" + WriteFailureText(m_out));
        return Status::Ok();
    }

private:
    Status Fail(ErrorCode code, const std::string& what)
    {
        m_failed = true;
        return LibraryFail("tiff", code, what, m_messages);
    }

    Status StartUnguarded(const BandInfo& info)
    {
        uint16_t compression = COMPRESSION_NONE;
        if (Status s = CompressionOf(m_options, compression); !s)
            return s;
        const int quality =
            m_options.quality < 0 ? kDefaultJpegQuality : std::clamp(m_options.quality, 1, 100);
        m_width = info.width;
        m_height = info.height;
        m_samples = info.alpha ? 4 : 3;
        m_rowBytes = size_t{m_width} * m_samples;
        if (m_width == 0 || m_height == 0)
            return Status::Fail(ErrorCode::Corrupt, "tiff: there is no picture to write");
        if (compression == COMPRESSION_NONE && uint64_t{m_rowBytes} * m_height > kMaxTiffBytes)
            return Status::Fail(ErrorCode::TooLarge,
                                "tiff: " + std::to_string(m_width) + " x " +
                                    std::to_string(m_height) +
                                    " pixels do not fit in an uncompressed tiff file");
        m_handle.options = MakeOptions(m_messages, 0);
        if (!m_handle.options)
            return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory to start writing");
        // The file takes the EXIF block's byte order, so its directories are copied as they are.
        TiffExif exif;
        const bool withExif =
            !info.meta.exif.empty() && LayOutExifForTiff(info.meta.exif, kExifAt, exif);
        // Classic TIFF holds 4 GiB, more than our largest picture held whole as RGBA.
        const char* mode = !withExif ? "w" : exif.bigEndian ? "wb" : "wl";
        m_handle.tif = OpenSink(m_out, mode, m_handle.options);
        if (!m_handle.tif)
            return LibraryFail("tiff", ErrorCode::Io,
                               "cannot start writing" + WriteFailureText(m_out), m_messages);
        if (Status s = SetUpDirectory(info.meta, compression, quality, withExif ? &exif : nullptr);
            !s)
            return s;
        m_strip.resize(m_rowBytes * m_rowsPerStrip);
        // The strip, libtiff's buffer of its coded bytes (as large), and its table of strips.
        const uint64_t strips = (uint64_t{m_height} + m_rowsPerStrip - 1) / m_rowsPerStrip;
        m_share.Reset(m_meter, uint64_t{m_strip.size()} * 2 + strips * 16);
        return Status::Ok();
    }

    Status SetUpDirectory(const Metadata& meta, uint16_t compression, int jpegQuality,
                          const TiffExif* exif)
    {
        TIFF* tif = m_handle.tif;
        const bool jpeg = compression == COMPRESSION_JPEG;
        // About 64 KiB a strip: small enough for any reader's buffers, large enough to be cheap.
        size_t stripRows = std::max<size_t>((64 << 10) / m_rowBytes, 1);
        if (jpeg)
            stripRows = (stripRows + kJpegStripRows - 1) / kJpegStripRows * kJpegStripRows;
        m_rowsPerStrip = uint32_t(std::min(stripRows, size_t{m_height}));
        // An opaque picture goes in as YCbCr with the chroma halved both ways, as JPEG files are;
        // JPEG in TIFF has no YCbCr form with alpha, so a picture with alpha keeps RGB.
        const bool ycbcr = jpeg && m_samples == 3;
        bool ok =
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, m_width) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, m_height) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, m_samples) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, m_rowsPerStrip) &&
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
        const std::vector<uint8_t>& profile = meta.iccProfile;
        if (ok && !profile.empty() && profile.size() <= kMaxProfileBytes)
            ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
        const std::vector<uint8_t>& xmp = meta.xmp;
        if (ok && !xmp.empty())
            ok = TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
        if (ok && exif)
            ok = WriteExif(tif, *exif, m_out);
        if (ok && m_samples == 4) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (!ok)
            return Fail(ErrorCode::Library, "cannot set up the directory");
        return Status::Ok();
    }

    // libtiff's predictor works on the buffer it is given: the strip is refilled after.
    Status WriteStrip()
    {
        const tmsize_t bytes = static_cast<tmsize_t>(m_stripFilled * m_rowBytes);
        if (TIFFWriteEncodedStrip(m_handle.tif, m_stripIndex, m_strip.data(), bytes) < 0)
            return Fail(ErrorCode::Io, "cannot write strip " + std::to_string(m_stripIndex) +
                                           WriteFailureText(m_out));
        ++m_stripIndex;
        m_stripFilled = 0;
        return Status::Ok();
    }

    EncodeOptions m_options;
    ByteWriter& m_out;
    HeldBytes* m_meter;
    HeldShare m_share;
    LibraryMessages m_messages;  // before the handle, whose options point at it
    TiffHandle m_handle;
    std::vector<uint8_t> m_strip;
    uint32_t m_width = 0, m_height = 0;
    uint16_t m_samples = 3;
    size_t m_rowBytes = 0;
    uint32_t m_rowsPerStrip = 1;
    uint32_t m_rowsIn = 0;       // rows taken so far
    uint32_t m_stripFilled = 0;  // rows of them waiting in the strip
    uint32_t m_stripIndex = 0;
    bool m_failed = false;
};

}  // namespace
}  // namespace tiff

std::unique_ptr<BandSink> MakeTiffSink(const EncodeOptions& opt, ByteWriter& out, HeldBytes* held)
{
    return std::make_unique<tiff::TiffSink>(opt, out, held);
}

Status EncodeTiff(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "tiff: there is no picture to write");
    // A compression we cannot write fails before anything is written.
    uint16_t compression = COMPRESSION_NONE;
    if (Status s = tiff::CompressionOf(opt, compression); !s)
        return s;
    return GuardEncode("tiff", [&] {
        tiff::TiffSink sink(opt, out, nullptr);
        return WriteThroughSink(image, sink);
    });
}

}  // namespace imaging
