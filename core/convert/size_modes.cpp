// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the crop words.
#include "core/convert/size_modes.h"

#include <iterator>

// Matches exactly, letter case included; the word's index is the anchor's value ("top-left", 5, is
// TopLeft), so both lists must keep one order.
bool ReadCropWord(std::string_view word, CropAnchor& anchor)
{
    for (size_t i = 0; i < std::size(kCropWords); ++i) {
        if (word == kCropWords[i]) {
            anchor = static_cast<CropAnchor>(i);
            return true;
        }
    }
    return false;
}
