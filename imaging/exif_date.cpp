// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the date taken from an EXIF block.
#include "imaging/exif_date.h"

#include <cctype>

namespace imaging {

namespace {

// Turns a TIFF-structured EXIF block into a date string. The byte-order mark chooses how a Block
// decodes numbers, then Find walks a directory's 12-byte entries and Date checks and reshapes the
// text an entry points at. The EXIF directory is tried first, the first directory after it, and
// failure at any step ends in an empty string.
constexpr uint16_t kDateTime = 0x0132;
constexpr uint16_t kExifPointer = 0x8769;
constexpr uint16_t kDateTimeOriginal = 0x9003;
constexpr uint16_t kAscii = 2;
constexpr uint16_t kLong = 4;

// Holds a reference, so the vector must outlive it. U16 and U32 check nothing themselves; callers
// establish the range first.
struct Block {
    const std::vector<uint8_t>& bytes;
    bool little;

    // Comparing n with the room left, not at + n with the size, cannot overflow; the first test
    // keeps the subtraction from wrapping.
    bool Has(uint64_t at, uint64_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    uint16_t U16(size_t at) const
    {
        return little ? uint16_t(bytes[at] | bytes[at + 1] << 8)
                      : uint16_t(bytes[at] << 8 | bytes[at + 1]);
    }
    uint32_t U32(size_t at) const
    {
        return little ? uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16
                      : uint32_t(U16(at)) << 16 | uint32_t(U16(at + 2));
    }

    // The entry `tag` of the directory at `ifd`: its type, count and the offset of its value
    // (or of the value field itself when it fits there). False when absent or out of bounds.
    bool Find(uint32_t ifd, uint16_t tag, uint16_t& type, uint32_t& count, uint32_t& value) const
    {
        if (!Has(ifd, 2))
            return false;
        const uint16_t entries = U16(ifd);
        // Checks the whole table once, so the loop reads freely: 3 entries need 36 bytes after the
        // count.
        if (!Has(uint64_t{ifd} + 2, uint64_t{entries} * 12))
            return false;
        for (uint16_t e = 0; e < entries; ++e) {
            const size_t at = ifd + 2 + size_t{e} * 12;
            if (U16(at) != tag)
                continue;
            type = U16(at + 2);
            count = U32(at + 4);
            // Text of up to 4 bytes sits in the entry itself, so its own position is returned;
            // otherwise the field's number is.
            value = count <= 4 && type == kAscii ? uint32_t(at + 8) : U32(at + 8);
            return true;
        }
        return false;
    }

    // "2026:05:17 14:03:22" as "2026-05-17"; empty unless the text has that shape.
    std::string Date(uint32_t ifd, uint16_t tag) const
    {
        uint16_t type = 0;
        uint32_t count = 0, value = 0;
        if (!Find(ifd, tag, type, count, value) || type != kAscii || count < 10 || !Has(value, 10))
            return std::string();
        std::string date(bytes.begin() + value, bytes.begin() + value + 10);
        for (size_t i = 0; i < date.size(); ++i) {
            const bool separator = i == 4 || i == 7;
            if (separator ? date[i] != ':' : !std::isdigit(static_cast<unsigned char>(date[i])))
                return std::string();
        }
        date[4] = date[7] = '-';
        // An all-zero date has the right shape but counts as none.
        return date == "0000-00-00" ? std::string() : date;
    }
};

}  // namespace

std::string ExifDateTaken(const std::vector<uint8_t>& exif)
{
    if (exif.size() < 8 ||
        !((exif[0] == 'I' && exif[1] == 'I') || (exif[0] == 'M' && exif[1] == 'M')))
        return std::string();
    const Block block{exif, exif[0] == 'I'};
    const uint32_t ifd0 = block.U32(4);
    uint16_t type = 0;
    uint32_t count = 0, exifIfd = 0;
    // For a LONG, Find's value is the stored number, here the EXIF directory's offset.
    if (block.Find(ifd0, kExifPointer, type, count, exifIfd) && type == kLong) {
        if (std::string date = block.Date(exifIfd, kDateTimeOriginal); !date.empty())
            return date;
    }
    return block.Date(ifd0, kDateTime);
}

}  // namespace imaging
