// SPDX-License-Identifier: GPL-3.0-or-later
// Walking a JPEG file's markers and leaving scans out.
#include "imaging/jpeg_scans.h"

#include <algorithm>
#include <cstring>

#include "imaging/byte_reader.h"

namespace imaging {

namespace {

constexpr uint8_t kSos = 0xda;
constexpr uint8_t kDht = 0xc4;
constexpr uint8_t kEoi = 0xd9;

// The coefficients libjpeg's block smoothing looks at: DC and the first nine AC in zigzag order.
constexpr int kSmoothedCoefficients = 10;

// Within entropy-coded data: a stuffed zero or a restart marker does not end it.
bool ContinuesEntropyData(uint8_t afterFf)
{
    return afterFf == 0x00 || (afterFf >= 0xd0 && afterFf <= 0xd7);
}

bool ReadFrame(uint8_t marker, const uint8_t* body, size_t size, JpegLayout& layout)
{
    if (layout.frameMarker != 0 || size < 6)
        return false;
    const int components = body[5];
    if (components < 1 || components > 4 || size < 6 + 3 * size_t(components))
        return false;
    layout.frameMarker = marker;
    layout.frameComponents = components;
    for (int c = 0; c < components; ++c)
        layout.frameComponentIds[c] = body[6 + 3 * c];
    return true;
}

// Whether libjpeg can make a decoding table of these code counts (1 to 16 bits long): each
// length's codes must fit in what the shorter ones leave, and the code of all ones is not used.
bool IsUsableHuffmanTable(const uint8_t* counts)
{
    int longest = 16;
    while (longest > 0 && counts[longest - 1] == 0)
        --longest;
    uint32_t code = 0;
    for (int bits = 1; bits <= longest; ++bits) {
        code += counts[bits - 1];
        if (code >= (uint32_t{1} << bits))
            return false;
        code <<= 1;
    }
    return true;
}

// Marks the AC tables (class 1) that a DHT segment defines and libjpeg can use; a table
// defined again counts as its last definition.
bool ReadHuffmanTables(const uint8_t* body, size_t size, bool (&acDefined)[4])
{
    ByteReader in(body, size);
    while (in.Remaining() > 0) {
        uint8_t classAndId = 0;
        const uint8_t* counts = nullptr;
        if (!in.ReadU8(classAndId) || !(counts = in.Take(16)))
            return false;
        size_t symbols = 0;
        for (int i = 0; i < 16; ++i)
            symbols += counts[i];
        if (!in.Skip(symbols))
            return false;
        if ((classAndId >> 4) == 1 && (classAndId & 15) < 4)
            acDefined[classAndId & 15] = IsUsableHuffmanTable(counts);
    }
    return true;
}

// The scan header, checked as libjpeg checks a progressive one (so that a scan it would refuse
// is never left out of sight) and its components against the frame's.
bool ReadScanHeader(const uint8_t* body, size_t size, const JpegLayout& layout,
                    const bool (&acDefined)[4], JpegScan& scan)
{
    if (size < 1)
        return false;
    const int components = body[0];
    if (components < 1 || components > 4 || size != 1 + 2 * size_t(components) + 3)
        return false;
    scan.components = components;
    const uint8_t* selection = body + 1 + 2 * components;
    scan.ss = selection[0];
    scan.se = selection[1];
    scan.ah = selection[2] >> 4;
    scan.al = selection[2] & 15;
    for (int c = 0; c < components; ++c) {
        const uint8_t id = body[1 + 2 * c];
        const auto* end = layout.frameComponentIds + layout.frameComponents;
        if (std::find(layout.frameComponentIds, end, id) == end)
            return false;
        scan.componentIds[c] = id;
        // An AC scan names its table in the low half; one not defined yet fails in libjpeg.
        const int acTable = body[2 + 2 * c] & 15;
        if (scan.ss > 0 && (acTable > 3 || !acDefined[acTable]))
            return false;
    }
    if (!IsProgressiveJpegFrame(layout.frameMarker))
        return true;
    if (scan.ss > scan.se || scan.se > 63 || (scan.ss == 0 && scan.se != 0) ||
        (scan.ss > 0 && components != 1) || scan.ah > 13 || scan.al > 13 ||
        (scan.ah != 0 && scan.al != scan.ah - 1))
        return false;
    return true;
}

// Moves `in` past a scan's entropy-coded data, to the marker that ends it. False when the data
// ends first.
bool SkipEntropyData(ByteReader& in)
{
    const size_t left = in.Remaining();
    const uint8_t* data = in.Peek(left);
    size_t at = 0;
    for (;;) {
        const void* ff = left > at ? std::memchr(data + at, 0xff, left - at) : nullptr;
        if (!ff)
            return false;
        at = size_t(static_cast<const uint8_t*>(ff) - data);
        if (at + 1 >= left)
            return false;
        const uint8_t next = data[at + 1];
        if (next == 0xff)
            at += 1;  // a fill byte: the marker comes later
        else if (ContinuesEntropyData(next))
            at += 2;
        else
            return in.Skip(at);
    }
}

}  // namespace

bool IsJpegFrameMarker(uint8_t marker)
{
    // SOF0..SOF15 but for DHT (c4), JPG (c8) and DAC (cc).
    return marker >= 0xc0 && marker <= 0xcf && marker != kDht && marker != 0xc8 && marker != 0xcc;
}

bool IsProgressiveJpegFrame(uint8_t frameMarker)
{
    return frameMarker == 0xc2 || frameMarker == 0xc6 || frameMarker == 0xca || frameMarker == 0xce;
}

bool WalkJpeg(const uint8_t* data, size_t size, size_t maxScans, JpegLayout& layout)
{
    layout = JpegLayout{};
    ByteReader in(data, size);
    uint16_t soi = 0;
    if (!in.ReadU16BE(soi) || soi != 0xffd8)
        return false;
    bool acDefined[4] = {};
    for (;;) {
        uint8_t marker = 0;
        if (!in.ReadU8(marker) || marker != 0xff)
            return false;  // garbage between segments
        while (marker == 0xff)
            if (!in.ReadU8(marker))
                return false;
        const size_t markerAt = in.Position() - 2;
        if (marker == kEoi) {
            layout.eoi = markerAt;
            return layout.frameMarker != 0 && !layout.scans.empty();
        }
        if (marker == 0x01)
            continue;  // TEM stands alone
        if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd8))
            return false;  // a restart or a second SOI outside a scan
        uint16_t length = 0;
        if (!in.ReadU16BE(length) || length < 2)
            return false;
        const size_t bodySize = length - 2u;
        const uint8_t* body = in.Take(bodySize);
        if (!body)
            return false;
        if (IsJpegFrameMarker(marker)) {
            if (!ReadFrame(marker, body, bodySize, layout))
                return false;
        } else if (marker == kDht) {
            if (!ReadHuffmanTables(body, bodySize, acDefined))
                return false;
        } else if (marker == kSos) {
            JpegScan scan;
            if (layout.frameMarker == 0 || layout.scans.size() >= maxScans ||
                !ReadScanHeader(body, bodySize, layout, acDefined, scan) || !SkipEntropyData(in))
                return false;
            scan.begin = markerAt;
            scan.end = in.Position();
            layout.scans.push_back(scan);
        }
    }
}

std::vector<uint8_t> KeepScans(const uint8_t* data, const JpegLayout& layout,
                               const std::vector<bool>& keep)
{
    std::vector<uint8_t> out;
    size_t kept = layout.eoi;
    for (size_t i = 0; i < layout.scans.size(); ++i)
        if (!keep[i])
            kept -= layout.scans[i].end - layout.scans[i].begin;
    out.reserve(kept + 2);
    size_t from = 0;
    for (size_t i = 0; i < layout.scans.size(); ++i) {
        if (keep[i])
            continue;
        out.insert(out.end(), data + from, data + layout.scans[i].begin);
        from = layout.scans[i].end;
    }
    out.insert(out.end(), data + from, data + layout.eoi);
    out.push_back(0xff);
    out.push_back(kEoi);
    return out;
}

bool LowCoefficientsComplete(const JpegLayout& layout)
{
    if (!IsProgressiveJpegFrame(layout.frameMarker))
        return true;
    // The point transform each coefficient was last left at; -1 for never sent.
    int lastAl[4][kSmoothedCoefficients];
    for (auto& component : lastAl)
        std::fill(std::begin(component), std::end(component), -1);
    for (const JpegScan& scan : layout.scans)
        for (int c = 0; c < scan.components; ++c) {
            const auto* ids = layout.frameComponentIds;
            const auto index =
                size_t(std::find(ids, ids + layout.frameComponents, scan.componentIds[c]) - ids);
            for (int k = scan.ss; k <= std::min(scan.se, kSmoothedCoefficients - 1); ++k)
                lastAl[index][k] = scan.al;
        }
    for (int c = 0; c < layout.frameComponents; ++c)
        for (int k = 0; k < kSmoothedCoefficients; ++k)
            if (lastAl[c][k] != 0)
                return false;
    return true;
}

}  // namespace imaging
