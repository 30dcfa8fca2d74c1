// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the EXIF and XMP editors as a block of each: they may refuse the
// block (leaving it as it was) but never read or write outside it; a block the EXIF editor lays
// out anew comes out plain, so that editing it again changes it in place. The same bytes as a
// TIFF file give an EXIF block (or none) that the editor accepts and that lays out again for
// a TIFF file of ours. Removing personal data leaves an EXIF block within its cap (values that
// entries share are copied for each, so a forged one may grow) that the editor takes as it is,
// an XMP packet no larger, and nothing more to remove from either a second time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/exif_block.h"
#include "imaging/personal_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    if (imaging::FitExifToPicture(block, 4000, 3000)) {
        std::vector<uint8_t> again = block;
        if (!imaging::FitExifToPicture(again, 4000, 3000) || again != block)
            std::abort();
    } else if (block != std::vector<uint8_t>(data, data + size)) {
        std::abort();
    }
    block.assign(data, data + size);
    imaging::FitXmpToPicture(block);
    if (block.size() != size)
        std::abort();

    block.assign(data, data + size);
    imaging::RemovePersonalExif(block);
    if (block.size() > imaging::kMaxExifBytes)
        std::abort();
    if (!block.empty()) {
        std::vector<uint8_t> again = block;
        if (!imaging::RemovePersonalExif(again) || again != block ||
            !imaging::FitExifToPicture(again, 4000, 3000))
            std::abort();
    }
    block.assign(data, data + size);
    if (imaging::RemovePersonalXmp(block)) {
        std::vector<uint8_t> again = block;
        if (block.size() > size || !imaging::RemovePersonalXmp(again) || again != block)
            std::abort();
    } else if (!block.empty()) {
        std::abort();
    }

    if (size < 8)
        return 0;
    const uint32_t first =
        data[0] == 'M' ? imaging::LoadU32BE(data + 4) : imaging::LoadU32LE(data + 4);
    std::vector<uint8_t> exif = imaging::ExifBlockOfTiff(data, size, first);
    if (exif.empty())
        return 0;
    if (exif.size() > imaging::kMaxExifBytes)
        std::abort();
    imaging::TiffExif tiff;
    if (!imaging::LayOutExifForTiff(exif, 8, tiff) || !imaging::FitExifToPicture(exif, 1, 1))
        std::abort();
    return 0;
}
