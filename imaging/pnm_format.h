// SPDX-License-Identifier: GPL-3.0-or-later
// What the PNM reader shares with its reader by rows and with the memory estimate of a run: the
// header, and the conversion of a binary row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/status.h"

namespace imaging {

struct PnmHeader {
    char kind = 0;  // the digit after 'P'
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 1;
    uint32_t channels = 1;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    bool plain = false;     // samples written as decimal text
    bool bitmap = false;    // P1 and P4: one bit a pixel, 1 is black
};

// Reads the header of a P1 to P7 file, leaving `in` at the first byte of the samples (of the
// binary kinds); fails with the reason the whole decoder gives.
Status ReadPnmHeader(ByteReader& in, PnmHeader& h);

// Each sample value (0 to maxval) as 8 bits, rounding; a bitmap's 0 white and 1 black.
std::vector<uint8_t> PnmScaleTable(uint32_t maxval, bool bitmap);

// The bytes of one row of a binary file.
size_t PnmRowBytes(const PnmHeader& h);

// One binary row `src` (PnmRowBytes of it) as RGB and alpha (null when there is none), through
// `table` (PnmScaleTable); `samples` has room for width x channels bytes.
void ConvertPnmRow(const PnmHeader& h, const uint8_t* table, const uint8_t* src, uint8_t* samples,
                   uint8_t* rgb, uint8_t* alpha);

// The failure of a file whose samples end in row y (counted from 0).
Status PnmDataEnds(uint32_t y, uint32_t height);

}  // namespace imaging
