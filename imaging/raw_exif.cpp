// SPDX-License-Identifier: GPL-3.0-or-later
// Laying out an EXIF block of our own.
#include "imaging/raw_exif.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// Gathers a photograph's facts into three entry lists and lays them out in one buffer: an 8-byte
// header, the first directory, then the EXIF and GPS directories when they have entries. Offsets
// count from the start of that buffer, so the header has to be in place before a directory is
// written. Nothing sorts the entries: they must be added in ascending tag order. The links to the
// two later directories start as zeros and are overwritten once their positions are known.
enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;  // little-endian
};

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void AddText(std::vector<Entry>& entries, uint16_t tag, const std::string& text)
{
    if (text.empty())
        return;
    // The count includes the terminating zero added next, so "N" has count 2.
    Entry e{tag, kAscii, uint32_t(text.size() + 1), {text.begin(), text.end()}};
    e.value.push_back(0);
    entries.push_back(std::move(e));
}

void AddShort(std::vector<Entry>& entries, uint16_t tag, uint16_t v)
{
    Entry e{tag, kShort, 1, {}};
    PutU16(e.value, v);
    entries.push_back(std::move(e));
}

void AddLong(std::vector<Entry>& entries, uint16_t tag, uint32_t v)
{
    Entry e{tag, kLong, 1, {}};
    PutU32(e.value, v);
    entries.push_back(std::move(e));
}

// Rationals of `values` over `denominator`, or for an exposure under a second 1/n.
void AddRationals(std::vector<Entry>& entries, uint16_t tag, const double* values, uint32_t count,
                  uint32_t denominator)
{
    Entry e{tag, kRational, count, {}};
    for (uint32_t i = 0; i < count; ++i) {
        const double v = values[i] < 0 ? 0 : values[i];
        uint32_t num = 0, den = denominator;
        if (denominator == 0 && v > 0 && v < 1) {  // an exposure time: 1/250 s
            num = 1;
            den = uint32_t(std::lround(1 / v));
        } else {
            // With denominator 0, times of a second or more are kept in tenths: 2.5 s becomes
            // 25/10.
            den = denominator == 0 ? 10 : denominator;
            // The cap keeps the number within 32 bits before the cast.
            num = uint32_t(std::min(4.0e9, std::round(v * den)));
        }
        PutU32(e.value, num);
        PutU32(e.value, den);
    }
    entries.push_back(std::move(e));
}

// Writes a directory at the end of `out` (entries in tag order, leading nowhere), the values
// that do not fit in an entry after it. Returns the offsets of the entries' value fields, so
// that a pointer to a sub-directory can be filled in afterwards.
std::vector<size_t> WriteDirectory(std::vector<uint8_t>& out, const std::vector<Entry>& entries)
{
    const size_t start = out.size();
    // Values start after the entry count (2 bytes), 12 bytes per entry and the closing offset (4):
    // five entries at offset 8 put them at 74.
    size_t data = start + 2 + entries.size() * 12 + 4;
    std::vector<uint8_t> values;
    std::vector<size_t> fields;
    PutU16(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        PutU16(out, e.tag);
        PutU16(out, e.type);
        PutU32(out, e.count);
        fields.push_back(out.size());
        if (e.value.size() <= 4) {
            out.insert(out.end(), e.value.begin(), e.value.end());
            out.resize(out.size() + 4 - e.value.size(), 0);
        } else {
            PutU32(out, uint32_t(data + values.size()));
            values.insert(values.end(), e.value.begin(), e.value.end());
            // Padding keeps the following offsets even; the entry's count leaves it out.
            if (values.size() % 2)
                values.push_back(0);
        }
    }
    PutU32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
    return fields;
}

void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeExifBlock(const ShotFacts& facts)
{
    std::vector<Entry> exif;
    if (facts.exposureSeconds > 0)
        AddRationals(exif, 0x829a, &facts.exposureSeconds, 1, 0);
    if (facts.fNumber > 0)
        AddRationals(exif, 0x829d, &facts.fNumber, 1, 10);
    // The entry holds 16 bits, so an ISO of 102400 is stored as 65535.
    if (facts.iso > 0)
        AddShort(exif, 0x8827, uint16_t(std::min<uint32_t>(facts.iso, 65535)));
    AddText(exif, 0x9003, facts.dateTime);
    if (facts.focalLength > 0)
        AddRationals(exif, 0x920a, &facts.focalLength, 1, 10);
    AddText(exif, 0xa434, facts.lens);

    std::vector<Entry> gps;
    if (facts.hasGps) {
        gps.push_back({0x0000, kByte, 4, {2, 3, 0, 0}});
        AddText(gps, 0x0001, std::string(1, facts.latitudeRef));
        AddRationals(gps, 0x0002, facts.latitude, 3, 10000);
        AddText(gps, 0x0003, std::string(1, facts.longitudeRef));
        AddRationals(gps, 0x0004, facts.longitude, 3, 10000);
        gps.push_back({0x0005, kByte, 1, {uint8_t(facts.altitudeBelow ? 1 : 0)}});
        // AddRationals turns negatives into 0, so the side of sea level is told only by the entry
        // before: 12.5 m below is 1 there and 1250/100 here.
        AddRationals(gps, 0x0006, &facts.altitude, 1, 100);
    }

    std::vector<Entry> first;
    AddText(first, 0x010f, facts.make);
    AddText(first, 0x0110, facts.model);
    // Tested before the orientation is added, which would make the list non-empty every time.
    if (first.empty() && exif.empty() && gps.empty() && facts.dateTime.empty() &&
        facts.artist.empty())
        return {};
    AddShort(first, 0x0112, 1);
    AddText(first, 0x0132, facts.dateTime);
    AddText(first, 0x013b, facts.artist);
    // The two links must stay last and in this order, because their fields are found by counting
    // back from the end.
    if (!exif.empty())
        AddLong(first, 0x8769, 0);
    if (!gps.empty())
        AddLong(first, 0x8825, 0);

    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::vector<size_t> fields = WriteDirectory(out, first);
    // With make, model, orientation and both links there are five fields, so this gives 3: EXIF
    // uses field 3, GPS field 4. With GPS alone it takes field 3 of four.
    size_t pointer = fields.size() - (exif.empty() ? 0 : 1) - (gps.empty() ? 0 : 1);
    if (!exif.empty()) {
        // The size is taken before the directory is appended, as that is where it will begin.
        SetU32(out, fields[pointer++], uint32_t(out.size()));
        WriteDirectory(out, exif);
    }
    if (!gps.empty()) {
        SetU32(out, fields[pointer], uint32_t(out.size()));
        WriteDirectory(out, gps);
    }
    return out;
}

}  // namespace imaging
