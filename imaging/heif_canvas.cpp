// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the item boxes of a HEIF or AVIF file (iinf, iloc, idat, iprp, iref) far enough to know
// every size it claims: libheif 1.15 sizes the canvas of a grid or an overlay by what the item's
// own data says and checks it against no more than a side limit, so a file of 1 KiB could ask
// for tens of gigabytes.
#include "imaging/heif_canvas.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/image.h"
#include "imaging/iso_box.h"
#include "imaging/limits.h"

namespace imaging {

namespace {

constexpr uint32_t FourCc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// A grid's header takes 12 bytes at most, an overlay's 20 (fill values and 32-bit sides).
constexpr size_t kDerivedHeaderBytes = 20;

// A grid's tiles reach past its right and bottom edges by less than a tile, so that they add
// up to less than four times its canvas; an overlay's pictures, placed over each other, have
// no such bound, yet a real one is not made of much more than it shows. A small canvas may
// still be cut from a tile of the size its encoder works in (a 17 x 9 picture in a 64 x 64
// tile): pieces of up to 4 megapixels in all (16 MiB as RGBA) pass whatever their canvas.
constexpr uint64_t kPiecesOverCanvas = 4;
constexpr uint64_t kPiecesAlwaysAllowed = uint64_t{1} << 22;

struct Extent {
    uint64_t offset = 0;
    uint64_t length = 0;  // 0: to the end of the source
};

struct Item {
    uint32_t type = 0;
    uint16_t method = 0;  // 0: in the file, 1: in the item data box
    uint64_t base = 0;
    // Only as many as cover the header of a grid or overlay are kept.
    std::vector<Extent> extents;
    bool located = false;
    bool sized = false;
    uint64_t width = 0, height = 0;  // the first ispe property
    std::vector<uint32_t> pieces;    // what a grid or overlay is made of (dimg)
};

bool IsDerived(uint32_t type)
{
    return type == FourCc("grid") || type == FourCc("iovl");
}

// An unsigned big-endian number of `n` bytes, as item locations size them (0, 4 or 8).
bool ReadSized(ByteReader& r, unsigned n, uint64_t& v)
{
    v = 0;
    if (n != 0 && n != 4 && n != 8)
        return false;
    const uint8_t* p = r.Take(n);
    for (unsigned i = 0; p && i < n; ++i)
        v = v << 8 | p[i];
    return p != nullptr;
}

bool ReadId(ByteReader& r, bool wide, uint32_t& id)
{
    uint16_t narrow = 0;
    if (wide)
        return r.ReadU32BE(id);
    if (!r.ReadU16BE(narrow))
        return false;
    id = narrow;
    return true;
}

void ReadItemInfo(ByteReader iinf, std::map<uint32_t, Item>& items)
{
    uint8_t version = 0;
    if (!iinf.ReadU8(version) || !iinf.Skip(3 + (version == 0 ? 2 : 4)))
        return;
    IsoBox box;
    while (NextIsoBox(iinf, box)) {
        ByteReader& infe = box.body;
        uint8_t v = 0;
        uint32_t id = 0, type = 0;
        if (box.type == FourCc("infe") && infe.ReadU8(v) && v >= 2 && infe.Skip(3) &&
            ReadId(infe, v > 2, id) && infe.Skip(2) && infe.ReadU32BE(type))
            items[id].type = type;
    }
}

// False when the box is damaged; what was read before stays.
bool ReadLocations(ByteReader iloc, std::map<uint32_t, Item>& items)
{
    uint8_t version = 0, sizes = 0, more = 0;
    if (!iloc.ReadU8(version) || version > 2 || !iloc.Skip(3) || !iloc.ReadU8(sizes) ||
        !iloc.ReadU8(more))
        return false;
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const unsigned indexSize = version == 0 ? 0 : more & 15;
    uint32_t count = 0;
    if (!ReadId(iloc, version == 2, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        uint16_t method = 0, extents = 0;
        uint64_t base = 0;
        if (!ReadId(iloc, version == 2, id) || (version != 0 && !iloc.ReadU16BE(method)) ||
            !iloc.Skip(2) || !ReadSized(iloc, baseSize, base) || !iloc.ReadU16BE(extents))
            return false;
        // Extents of no bytes each mean the data from the base offset to the end: one of them
        // says it all, and a count of them must not cost a loop.
        if (offsetSize + lengthSize + indexSize == 0)
            extents = std::min<uint16_t>(extents, 1);
        const auto found = items.find(id);
        Item* item = found != items.end() && !found->second.located ? &found->second : nullptr;
        if (item) {
            item->located = true;
            item->method = method & 15;
            item->base = base;
        }
        uint64_t covered = 0;
        for (uint16_t e = 0; e < extents; ++e) {
            uint64_t index = 0;
            Extent extent;
            if (!ReadSized(iloc, indexSize, index) || !ReadSized(iloc, offsetSize, extent.offset) ||
                !ReadSized(iloc, lengthSize, extent.length))
                return false;
            if (item && IsDerived(item->type) && covered < kDerivedHeaderBytes) {
                item->extents.push_back(extent);
                covered = extent.length == 0 ? kDerivedHeaderBytes : covered + extent.length;
            }
        }
    }
    return true;
}

// The ispe property of each item, through the property container and the associations.
void ReadSizes(ByteReader iprp, std::map<uint32_t, Item>& items)
{
    ByteReader ipco(nullptr, 0), ipma(nullptr, 0);
    IsoBox box;
    while (NextIsoBox(iprp, box)) {
        if (box.type == FourCc("ipco") && !ipco.Data())
            ipco = box.body;
        else if (box.type == FourCc("ipma") && !ipma.Data())
            ipma = box.body;
    }
    // Properties are numbered from 1; what is not an image size holds none.
    struct Size {
        bool valid = false;
        uint64_t width = 0, height = 0;
    };
    std::vector<Size> properties(1);
    while (NextIsoBox(ipco, box)) {
        Size size;
        uint32_t w = 0, h = 0;
        if (box.type == FourCc("ispe") && box.body.Skip(4) && box.body.ReadU32BE(w) &&
            box.body.ReadU32BE(h))
            size = {true, w, h};
        properties.push_back(size);
    }
    uint8_t version = 0, flags[3] = {};
    uint32_t count = 0;
    if (!ipma.ReadU8(version) || !ipma.Read(flags, 3) || !ipma.ReadU32BE(count))
        return;
    const bool wideIndex = (flags[2] & 1) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        uint8_t associations = 0;
        if (!ReadId(ipma, version >= 1, id) || !ipma.ReadU8(associations))
            return;
        const auto found = items.find(id);
        for (uint8_t a = 0; a < associations; ++a) {
            uint16_t index = 0;
            uint8_t narrow = 0;
            if (wideIndex ? !ipma.ReadU16BE(index) : !ipma.ReadU8(narrow))
                return;
            index = wideIndex ? index & 0x7fff : narrow & 0x7f;
            if (found == items.end() || found->second.sized || index >= properties.size() ||
                !properties[index].valid)
                continue;
            found->second.sized = true;
            found->second.width = properties[index].width;
            found->second.height = properties[index].height;
        }
    }
}

// The pieces of each grid and overlay (dimg references, in order).
void ReadReferences(ByteReader iref, std::map<uint32_t, Item>& items)
{
    uint8_t version = 0;
    if (!iref.ReadU8(version) || !iref.Skip(3))
        return;
    IsoBox box;
    while (NextIsoBox(iref, box)) {
        uint32_t from = 0;
        uint16_t count = 0;
        if (box.type != FourCc("dimg") || !ReadId(box.body, version != 0, from) ||
            !box.body.ReadU16BE(count))
            continue;
        const auto found = items.find(from);
        for (uint16_t i = 0; i < count; ++i) {
            uint32_t to = 0;
            if (!ReadId(box.body, version != 0, to))
                break;
            if (found != items.end())
                found->second.pieces.push_back(to);
        }
    }
}

// The first bytes of an item's data, gathered from its extents in order.
std::vector<uint8_t> ReadItemHead(const Item& item, const ByteReader& file, const ByteReader& idat)
{
    std::vector<uint8_t> head;
    const ByteReader* source = item.method == 0 ? &file : item.method == 1 ? &idat : nullptr;
    if (!source)
        return head;
    for (const Extent& extent : item.extents) {
        uint64_t start = 0;
        if (!CheckedAdd(item.base, extent.offset, start) || start > source->Size())
            break;
        uint64_t available = source->Size() - start;
        if (extent.length != 0) {
            if (extent.length > available)
                break;
            available = extent.length;
        }
        const size_t take =
            size_t(std::min<uint64_t>(available, kDerivedHeaderBytes - head.size()));
        head.insert(head.end(), source->Data() + start, source->Data() + start + take);
        if (head.size() == kDerivedHeaderBytes)
            break;
    }
    return head;
}

// The canvas of a grid (version, flags, rows and columns less one) or an overlay (version,
// flags, four fill values of 16 bits): sides of 16 bits, or 32 when the flags' lowest bit is
// set. False when the data is too short.
bool ReadCanvas(const std::vector<uint8_t>& head, bool overlay, uint64_t& width, uint64_t& height)
{
    ByteReader r(head.data(), head.size());
    uint8_t version = 0, flags = 0;
    if (!r.ReadU8(version) || !r.ReadU8(flags) || !r.Skip(overlay ? 8 : 2))
        return false;
    const size_t side = (flags & 1) ? 4 : 2;
    const uint8_t* sizes = r.Take(2 * side);
    if (!sizes)
        return false;
    width = side == 4 ? LoadU32BE(sizes) : LoadU16BE(sizes);
    height = side == 4 ? LoadU32BE(sizes + 4) : LoadU16BE(sizes + 2);
    return true;
}

std::string SizeText(uint64_t width, uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

Status CheckDerived(const char* format, uint32_t id, const Item& item,
                    const std::map<uint32_t, Item>& items, const ByteReader& file,
                    const ByteReader& idat, uint64_t maxPixels)
{
    const bool overlay = item.type == FourCc("iovl");
    const std::string what = std::string(format) + (overlay ? ": overlay " : ": grid ");
    uint64_t width = 0, height = 0;
    if (!item.located || !ReadCanvas(ReadItemHead(item, file, idat), overlay, width, height))
        return Status::Fail(ErrorCode::Corrupt,
                            what + std::to_string(id) + " has no readable description");
    if (Status s = CheckDimensions(format, width, height, maxPixels); !s)
        return s;
    // Some writers state the size of a rotated grid as it is shown, so the sides may swap.
    if (item.sized && !(item.width == width && item.height == height) &&
        !(item.width == height && item.height == width))
        return Status::Fail(ErrorCode::Corrupt, what + "canvas " + SizeText(width, height) +
                                                    " differs from the image's stated size " +
                                                    SizeText(item.width, item.height));
    uint64_t pieces = 0;
    const uint64_t allowed = std::max(kPiecesOverCanvas * width * height, kPiecesAlwaysAllowed);
    for (uint32_t piece : item.pieces) {
        const auto found = items.find(piece);
        uint64_t area = 0;
        if (found == items.end() || !found->second.sized)
            continue;  // libheif refuses a piece without a size
        if (!CheckedMul(found->second.width, found->second.height, area) ||
            !CheckedAdd(pieces, area, pieces) || pieces > allowed)
            return Status::Fail(ErrorCode::TooLarge,
                                what + "canvas " + SizeText(width, height) +
                                    " is made of pictures of far more pixels than it shows");
    }
    return Status::Ok();
}

}  // namespace

Status CheckHeifCanvases(const char* format, const uint8_t* data, size_t size, uint64_t maxPixels)
{
    ByteReader file(data, size), meta(nullptr, 0);
    IsoBox box;
    while (NextIsoBox(file, box))
        if (box.type == FourCc("meta")) {
            meta = box.body;
            break;
        }
    if (!meta.Skip(4))
        return Status::Ok();
    // libheif reads the first box of each type, and so do we.
    ByteReader iinf(nullptr, 0), iloc(nullptr, 0), idat(nullptr, 0), iprp(nullptr, 0),
        iref(nullptr, 0);
    while (NextIsoBox(meta, box)) {
        for (auto [want, found] :
             {std::pair{FourCc("iinf"), &iinf}, std::pair{FourCc("iloc"), &iloc},
              std::pair{FourCc("idat"), &idat}, std::pair{FourCc("iprp"), &iprp},
              std::pair{FourCc("iref"), &iref}})
            if (box.type == want && !found->Data())
                *found = box.body;
    }
    std::map<uint32_t, Item> items;
    ReadItemInfo(iinf, items);
    ReadLocations(iloc, items);
    ReadSizes(iprp, items);
    ReadReferences(iref, items);
    for (const auto& [id, item] : items)
        if (item.sized)
            if (Status s = CheckDimensions(format, item.width, item.height, maxPixels); !s)
                return s;
    const ByteReader whole(data, size);
    for (const auto& [id, item] : items)
        if (IsDerived(item.type))
            if (Status s = CheckDerived(format, id, item, items, whole, idat, maxPixels); !s)
                return s;
    return Status::Ok();
}

}  // namespace imaging
