// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the preview of an EXIF block.
#include "imaging/exif_preview.h"

#include "imaging/exif_tiff_reader.h"

namespace imaging {

namespace {

// Walks a TIFF structure to its second directory and picks out the compression, offset and length
// entries of the preview. One ExifTiffReader reads in the block's declared byte order, while a
// separate ByteReader tests the bytes at the result. The outputs are written only once every test
// has passed, so a caller's values survive a failure.
constexpr uint16_t kCompressionTag = 0x0103;
constexpr uint16_t kPreviewOffsetTag = 0x0201;  // JPEGInterchangeFormat
constexpr uint16_t kPreviewLengthTag = 0x0202;  // JPEGInterchangeFormatLength
constexpr uint16_t kOldJpegCompression = 6;
constexpr uint16_t kTypeShort = ExifTiffReader::kTypeShort;
constexpr uint16_t kTypeLong = ExifTiffReader::kTypeLong;

}  // namespace

bool FindExifPreview(const uint8_t* tiff, size_t size, size_t& offset, size_t& length)
{
    if (!tiff || size < 8)
        return false;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return false;
    ExifTiffReader in(tiff, size, bigEndian);
    uint16_t magic = 0, entries = 0;
    uint32_t first = 0, second = 0;
    // The first directory is only stepped over. Placed at 8 with 2 entries, it has its link to the
    // second at 8 + 2 + 24 = 34; a zero link ends the chain.
    if (!in.Skip(2) || !in.U16(magic) || magic != 42 || !in.U32(first) || !in.Seek(first) ||
        !in.U16(entries) || !in.Skip(size_t{entries} * 12) || !in.U32(second) || second == 0 ||
        !in.Seek(second) || !in.U16(entries))
        return false;
    uint32_t at = 0, bytes = 0;
    for (uint16_t i = 0; i < entries; ++i) {
        const size_t entry = in.Position();
        uint16_t tag = 0, type = 0;
        if (!in.U16(tag) || !in.U16(type))
            return false;
        uint32_t value = 0;
        if (tag == kCompressionTag || tag == kPreviewOffsetTag || tag == kPreviewLengthTag) {
            if (!in.Integer(type, value))
                return false;
            if (tag == kCompressionTag && value != kOldJpegCompression)
                return false;
            if (tag == kPreviewOffsetTag)
                at = value;
            else if (tag == kPreviewLengthTag)
                bytes = value;
        }
        // Entries are 12 bytes apart however much of this one was read.
        if (!in.Seek(entry + 12))
            return false;
    }
    ByteReader preview(tiff, size);
    uint16_t soi = 0;
    // Zero also stands for a tag that was not found.
    if (at == 0 || bytes < 4 || bytes > size || !preview.Seek(at) || preview.Remaining() < bytes ||
        !preview.ReadU16BE(soi) || soi != 0xffd8)
        return false;
    offset = at;
    length = bytes;
    return true;
}

}  // namespace imaging
