// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the picture of a thumbnail.
#include "imaging/thumbnail_picture.h"

#include <vector>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "imaging/jpeg_thumbnail.h"

namespace imaging {

namespace {

// Hands on the address of `stop`, not its value, so the flag must stay alive until the load
// returns; the other options keep their defaults.
DecodeOptions ThumbnailOptions(uint32_t minWidth, uint32_t minHeight, const std::atomic<bool>* stop)
{
    DecodeOptions options;
    options.minWidth = minWidth;
    options.minHeight = minHeight;
    options.cancel = stop;
    return options;
}

}  // namespace

Status LoadThumbnailMemory(const uint8_t* data, size_t size, ImageType type, uint32_t minWidth,
                           uint32_t minHeight, const std::atomic<bool>* stop, Image& out)
{
    out.Clear();
    const DecodeOptions options = ThumbnailOptions(minWidth, minHeight, stop);
    // A stop raised before this point gives None without looking at the bytes; None then takes the
    // LoadMemory path, with the same options.
    const ImageType content =
        options.IsCancelled() ? ImageType::None : SniffFormat(data, size, type);
    if (content != ImageType::Jpeg && content != ImageType::Raw)
        return LoadMemory(data, size, type, options, out);
    // A raw file's preview, or the sensor data at half size when the preview is too small.
    const bool raw = content == ImageType::Raw;
    Status s = GuardDecode(raw ? "raw" : "jpeg", out, [&] {
        ByteReader in(data, size);
        return raw ? DecodeRawThumbnail(in, options, out) : DecodeJpegThumbnail(in, options, out);
    });
    // Only the JPEG and raw shortcuts get here, LoadMemory's result having been returned as it is;
    // a failed decode skips both steps.
    if (s) {
        SettleProfile(out);
        FitMetadataToPicture(out);
    }
    return s;
}

Status LoadThumbnailPicture(const std::string& path, ImageType type, uint32_t minWidth,
                            uint32_t minHeight, const std::atomic<bool>* stop, Image& out)
{
    out.Clear();
    // True means the raw loader has settled the matter, and `s` is the final answer even when it
    // is a failure. Only on false is the whole file read into memory, for the content check to
    // choose a decoder.
    if (Status s; LoadRawFile(path, ThumbnailOptions(minWidth, minHeight, stop), true, out, s))
        return s;
    std::vector<uint8_t> bytes;
    if (Status s = ReadPictureFile(path, bytes); !s)
        return s;
    return LoadThumbnailMemory(bytes.data(), bytes.size(), type, minWidth, minHeight, stop, out);
}

}  // namespace imaging
