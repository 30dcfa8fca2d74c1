// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the JPEG 2000 codec share: the limits, the checked header, OpenJPEG's
// objects and streams, and the boxes that carry metadata. Private to imaging/jpeg2000_*.cpp.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/byte_writer.h"
#include "imaging/codec_options.h"
#include "imaging/codec_support.h"
#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging::jpeg2000 {

// We read and write pictures of up to four components: colour and one alpha. The limit is
// checked before OpenJPEG reserves four bytes per sample of each component.
constexpr uint32_t kMaxComponents = 4;

// Wider samples would not survive the reduction to 8 bits in any useful way.
constexpr uint32_t kMaxPrecision = 16;

// The parts of the SIZ marker segment and the JP2 header we check before OpenJPEG sees them.
struct Jpeg2000Header {
    bool isFile = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;
};

// Tells a JP2 file from a bare code stream and checks what OpenJPEG would otherwise reserve
// memory for unchecked: size, tiles, components, precision and the palette. Fails with the
// reason; `h` is complete only on success.
Status CheckHeader(const uint8_t* data, size_t size, const DecodeOptions& opt, Jpeg2000Header& h);

// The file bytes OpenJPEG reads through its stream callbacks.
struct StreamSource {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

// Owns what one decode or encode holds from OpenJPEG, and the bytes a read stream reads.
struct OpenJpegObjects {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    StreamSource source;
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

// Sends OpenJPEG's errors about `codec` to `messages` (which must outlive it) and silences its
// other output.
void RouteMessages(opj_codec_t* codec, LibraryMessages& messages);

// Makes o.stream read the `size` bytes at `data`, which must outlive `o`. OutOfMemory when
// OpenJPEG cannot make a stream.
Status OpenReadStream(const uint8_t* data, size_t size, OpenJpegObjects& o);

// Makes o.stream write to `out`, which must outlive `o`. OutOfMemory when OpenJPEG cannot make
// a stream.
Status OpenWriteStream(ByteWriter& out, OpenJpegObjects& o);

// The EXIF block and XMP packet of a JP2 file's top-level boxes, the first of each; a block too
// large to be real is left out (a damaged one is dropped later, when it is fitted).
void ReadMetadataBoxes(const uint8_t* data, size_t size, Metadata& meta);

// Writes the JP2 `file` that OpenJPEG made to `out` with the ICC profile, EXIF and XMP of
// `meta` placed in it; Library when the file's boxes leave no place for them, Io when `out`
// refuses the bytes.
Status WriteWithMetadata(const std::vector<uint8_t>& file, const Metadata& meta, ByteWriter& out);

}  // namespace imaging::jpeg2000
