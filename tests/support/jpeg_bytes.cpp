// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files made with libjpeg, for the scan budget's tests and benchmark.
#include "support/jpeg_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "support/test_data.h"

namespace testsupport {

namespace {

// Compresses RGB rows into a JPEG in memory with libjpeg, and builds small progressive files with
// a long list of scans. The picture overload and ScanBomb both end in the row-by-row function,
// which takes two hooks: setUp runs before compression starts, afterStart between the start and
// the first row. CompressCloser releases the compressor when that function returns.
struct CompressCloser {
    jpeg_compress_struct* cinfo;
    ~CompressCloser() { jpeg_destroy_compress(cinfo); }
};

}  // namespace

std::vector<uint8_t>
CompressWithLibjpeg(uint32_t width, uint32_t height,
                    const std::function<void(uint32_t, uint8_t*)>& fillRow,
                    const std::function<void(jpeg_compress_struct&)>& setUp,
                    const std::function<void(jpeg_compress_struct&)>& afterStart)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // errors only from our own mistakes: exit is fine
    jpeg_create_compress(&cinfo);
    CompressCloser closer{&cinfo};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Runs after the defaults and the quality, which would otherwise overwrite its changes.
    if (setUp)
        setUp(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Markers are accepted only here, before the first scanline is written.
    if (afterStart)
        afterStart(cinfo);
    std::vector<uint8_t> row(size_t{width} * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(cinfo.next_scanline, row.data());
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only once jpeg_finish_compress has run.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<uint8_t>
CompressWithLibjpeg(const imaging::Image& picture,
                    const std::function<void(jpeg_compress_struct&)>& setUp,
                    const std::function<void(jpeg_compress_struct&)>& afterStart)
{
    return CompressWithLibjpeg(
        picture.Width(), picture.Height(),
        [&](uint32_t y, uint8_t* row) { std::memcpy(row, picture.Row(y), picture.RowBytes()); },
        setUp, afterStart);
}

std::vector<uint8_t> ScanBomb(int scans, uint32_t width, uint32_t height, size_t padding)
{
    std::vector<jpeg_scan_info> script;
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k) {
            // Sends the coefficient without its lowest 10 bits; the ten scans after it add one bit
            // each, from bit 9 down to bit 0. That makes 1 + 3 * 63 * 11 = 2080 scans in the full
            // script.
            script.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
            for (int bit = 10; bit > 0; --bit)
                script.push_back({1, {c, 0, 0, 0}, k, k, bit, bit - 1});
        }
    EXPECT_LE(size_t(scans), script.size());
    // Cutting only the tail keeps each refinement behind the scans it builds on.
    script.resize(size_t(scans));
    std::vector<uint8_t> bytes = CompressWithLibjpeg(
        PatternImage(8, 8, false),
        [&](jpeg_compress_struct& cinfo) {
            // Without subsampling, a chroma scan covers as many blocks as a luma scan.
            for (int c = 0; c < 3; ++c)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
            cinfo.scan_info = script.data();
            cinfo.num_scans = scans;
        },
        [&](jpeg_compress_struct& cinfo) {
            const std::vector<uint8_t> comment(60000, 'x');
            // A marker's length field has 16 bits, so the padding is split: 130000 bytes become
            // 60000, 60000 and 10000. The 'x' filler cannot be taken for the 0xff sought below.
            for (size_t left = padding; left > 0;) {
                const size_t n = std::min(left, comment.size());
                jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), unsigned(n));
                left -= n;
            }
        });
    // Height and width follow the marker, its length and the precision byte, high byte first: 4000
    // is stored as 0x0f, 0xa0. The coded data still holds 8 x 8 pixels.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc2) {  // progressive frame header
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    ADD_FAILURE() << "no progressive frame header";
    return bytes;
}

}  // namespace testsupport
