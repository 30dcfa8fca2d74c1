// SPDX-License-Identifier: GPL-3.0-or-later
// The scans of a JPEG file found by walking its markers, without decoding anything, and the
// same file with some of its scans left out: a progressive file's first scans hold every
// block's average colour, which is all a picture decoded at 1/8 of its size is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// One scan as its SOS header describes it, and where its bytes are in the file.
struct JpegScan {
    size_t begin = 0;  // the SOS marker
    size_t end = 0;    // the first byte after its entropy-coded data (the next marker)
    int components = 0;
    uint8_t componentIds[4] = {};
    // Spectral selection (first and last coefficient in zigzag order) and successive
    // approximation (the bit positions before and after this scan).
    int ss = 0, se = 0, ah = 0, al = 0;
};

struct JpegLayout {
    uint8_t frameMarker = 0;  // 0xc0 baseline, 0xc2 progressive Huffman, ...
    int frameComponents = 0;
    uint8_t frameComponentIds[4] = {};
    size_t eoi = 0;  // where the end marker is
    std::vector<JpegScan> scans;
};

// Whether a marker starts a frame header (SOF0 to SOF15), and whether that frame is progressive.
bool IsJpegFrameMarker(uint8_t marker);
bool IsProgressiveJpegFrame(uint8_t frameMarker);

// Walks the file's markers from SOI to EOI: every marker segment must lie within the data,
// with at most one frame header, each scan header well formed and naming components of the
// frame, and each scan's entropy-coded data ended by a marker. False (and `layout` unusable)
// when the walk does not reach EOI that way (a truncated or malformed file, or garbage
// between segments) or meets more than `maxScans` scans; libjpeg is then the one to judge
// the file. Reads nothing outside data[0, size).
bool WalkJpeg(const uint8_t* data, size_t size, size_t maxScans, JpegLayout& layout);

// The file of `layout` up to its EOI with every marker segment, and of its scans only those
// with `keep` set (parallel to layout.scans), then EOI.
std::vector<uint8_t> KeepScans(const uint8_t* data, const JpegLayout& layout,
                               const std::vector<bool>& keep);

// Whether decoding the whole file leaves every coefficient the decoder's block smoothing
// looks at (the first ten of each component) complete: then libjpeg does not smooth, and a
// decode of fewer scans with smoothing off gives the same pixels where it has the same
// coefficients.
bool LowCoefficientsComplete(const JpegLayout& layout);

}  // namespace imaging
