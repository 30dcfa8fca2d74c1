// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files made with libjpeg itself, independent of our writer: photographs of any size and
// progressive files whose scans multiply the decoder's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE without including stdio
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "imaging/image.h"

namespace testsupport {

// Compresses a width x height RGB picture at quality 90 into memory, one row at a time:
// `fillRow(y, row)` writes row y's width * 3 bytes, so that no picture of that size need be held.
// `setUp` may change the parameters and `afterStart` may write markers. libjpeg's errors are
// our own mistakes here and end the process.
std::vector<uint8_t>
CompressWithLibjpeg(uint32_t width, uint32_t height,
                    const std::function<void(uint32_t, uint8_t*)>& fillRow,
                    const std::function<void(jpeg_compress_struct&)>& setUp = nullptr,
                    const std::function<void(jpeg_compress_struct&)>& afterStart = nullptr);

// The same for the RGB rows of `picture`.
std::vector<uint8_t>
CompressWithLibjpeg(const imaging::Image& picture,
                    const std::function<void(jpeg_compress_struct&)>& setUp = nullptr,
                    const std::function<void(jpeg_compress_struct&)>& afterStart = nullptr);

// A valid progressive file of an 8 x 8 picture with `scans` scans (up to 2080; more fail the test):
// the DC of all components, then single AC coefficients of one component at a time, each refined
// bit by bit. Its frame header is then made to claim width x height, and comments of `padding`
// bytes keep the file large enough for that claim, as a crafted file would. Every scan then
// costs a pass over the claimed picture.
std::vector<uint8_t> ScanBomb(int scans, uint32_t width, uint32_t height, size_t padding);

}  // namespace testsupport
