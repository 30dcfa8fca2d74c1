// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/exif_block.h"

#include <algorithm>
#include <cstring>

#include "imaging/byte_reader.h"

namespace imaging {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifDirectoryTag = 0x8769;
constexpr uint16_t kPixelXTag = 0xa002;
constexpr uint16_t kPixelYTag = 0xa003;
constexpr uint16_t kGpsDirectoryTag = 0x8825;
constexpr uint16_t kInteropDirectoryTag = 0xa005;
constexpr uint16_t kSubDirectoriesTag = 0x014a;
constexpr uint16_t kMakerNoteTag = 0x927c;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;

// The entries of a TIFF file's first directory that describe the picture rather than lay out
// its pixels: caption, make, model, software, date, artist, copyright. They travel with the
// EXIF directories between a TIFF file and the EXIF block of other formats.
constexpr uint16_t kDescriptiveTags[] = {0x010e, 0x010f, 0x0110, 0x0131, 0x0132, 0x013b, 0x8298};

bool IsDescriptive(uint16_t tag)
{
    return std::find(std::begin(kDescriptiveTags), std::end(kDescriptiveTags), tag) !=
           std::end(kDescriptiveTags);
}

// Bytes a value of a TIFF type takes; 0 for a type we do not know (its entry is left out).
uint64_t TypeBytes(uint16_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case kTypeIfd:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

void StoreU16(uint8_t* at, uint16_t v, bool bigEndian)
{
    at[bigEndian ? 0 : 1] = uint8_t(v >> 8);
    at[bigEndian ? 1 : 0] = uint8_t(v);
}

void StoreU32(uint8_t* at, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        at[bigEndian ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
}

// Reads a TIFF structure (an EXIF block, or a whole TIFF file) in its byte order.
class TiffView {
public:
    TiffView(const uint8_t* bytes, size_t size, bool bigEndian)
        : m_data(bytes), m_size(size), m_big(bigEndian)
    {
    }

    const uint8_t* Data() const { return m_data; }
    bool BigEndian() const { return m_big; }
    bool Fits(uint64_t offset, uint64_t n) const
    {
        return offset <= m_size && n <= m_size - offset;
    }
    uint16_t U16(size_t at) const
    {
        return m_big ? LoadU16BE(m_data + at) : LoadU16LE(m_data + at);
    }
    uint32_t U32(size_t at) const
    {
        return m_big ? LoadU32BE(m_data + at) : LoadU32LE(m_data + at);
    }

    // Calls `visit(tag, type, count, valueAt)` for each entry of the directory at `offset`,
    // where valueAt is the entry's inline value field. False when the directory does not fit.
    template <class Visit> bool Walk(uint32_t offset, Visit visit, size_t* nextAt = nullptr) const
    {
        if (!Fits(offset, 2))
            return false;
        const uint16_t entries = U16(offset);
        if (!Fits(uint64_t{offset} + 2, uint64_t{entries} * 12 + 4))
            return false;
        for (uint16_t i = 0; i < entries; ++i) {
            const size_t at = offset + 2 + size_t{i} * 12;
            visit(U16(at), U16(at + 2), U32(at + 4), at + 8);
        }
        if (nextAt)
            *nextAt = offset + 2 + size_t{entries} * 12;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_big;
};

// The same over a block it changes in place.
class TiffBlock : public TiffView {
public:
    TiffBlock(std::vector<uint8_t>& bytes, bool bigEndian)
        : TiffView(bytes.data(), bytes.size(), bigEndian), m_bytes(bytes.data())
    {
    }

    void Put16(size_t at, uint16_t v) { StoreU16(m_bytes + at, v, BigEndian()); }
    void Put32(size_t at, uint32_t v) { StoreU32(m_bytes + at, v, BigEndian()); }

    // Sets a one-value SHORT or LONG entry; LONG takes any value, SHORT only what fits.
    void SetNumber(uint16_t type, uint32_t count, size_t valueAt, uint32_t value)
    {
        if (count != 1)
            return;
        if (type == kTypeShort && value <= 0xffff)
            Put16(valueAt, uint16_t(value));
        else if (type == kTypeLong)
            Put32(valueAt, value);
    }

private:
    uint8_t* m_bytes;
};

// Whether an entry of a directory is copied: `depth` 0 is a first directory, 1 the EXIF (or GPS)
// directory it leads to, 2 the interoperability directory of the EXIF one.
using KeepFn = bool (*)(int depth, uint16_t tag, uint16_t type);

bool KeepAll(int, uint16_t, uint16_t)
{
    return true;
}

// Copies directories of a TIFF structure, with every value they point at and the
// directories they lead to, into a new structure in the same byte order whose first byte lies
// `base` bytes into its file. Each value and directory is appended where it ends up, so
// every offset is known as it is written; bytes no entry copied points at stay behind.
class TreeCopier {
public:
    TreeCopier(const TiffView& source, int64_t base) : m_src(source), m_base(base) {}

    // Appends a copy of the directory at `offset`, and of those it leads to, with the entries
    // `keep` accepts; `depth` 0 is a first directory (it may lead to the EXIF and GPS ones), 1
    // the EXIF directory (it may lead to the interoperability one). Entries of unknown types or
    // whose values lie outside the source are left out. Returns the copy's offset in its file;
    // 0 when the directory does not fit in the source or the copy would pass kMaxExifBytes.
    uint32_t Copy(uint32_t offset, int depth, KeepFn keep)
    {
        // Each directory once: a link back to one already copied (a loop) is left out.
        if (depth > 2 || std::find(m_copied.begin(), m_copied.end(), offset) != m_copied.end())
            return 0;
        m_copied.push_back(offset);
        const bool big = m_src.BigEndian();
        std::vector<uint8_t> entries;
        bool full = false;
        const auto copyEntry = [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            const uint64_t bytes = TypeBytes(type) * count;
            if (full || !keep(depth, tag, type) || bytes == 0 ||
                (IsLink(tag) && !LeadsToDirectory(tag, depth)))
                return;
            uint8_t entry[12];
            std::memcpy(entry, m_src.Data() + valueAt - 8, 12);
            if (LeadsToDirectory(tag, depth) && count == 1 &&
                (type == kTypeLong || type == kTypeIfd)) {
                const uint32_t child = Copy(m_src.U32(valueAt), depth + 1, keep);
                if (child == 0)
                    return;
                StoreU32(entry + 8, child, big);
            } else if (bytes > 4) {
                const uint32_t from = m_src.U32(valueAt);
                if (!m_src.Fits(from, bytes))
                    return;
                const uint32_t placed = Append(m_src.Data() + from, size_t(bytes));
                if (placed == 0) {
                    full = true;
                    return;
                }
                StoreU32(entry + 8, placed, big);
            }
            entries.insert(entries.end(), entry, entry + 12);
        };
        if (!m_src.Walk(offset, copyEntry) || full)
            return 0;
        uint8_t head[2];
        StoreU16(head, uint16_t(entries.size() / 12), big);
        const uint32_t directory = Append(head, 2);
        const uint8_t next[4] = {0, 0, 0, 0};
        if (directory == 0 || !AppendRest(entries.data(), entries.size()) || !AppendRest(next, 4))
            return 0;
        return directory;
    }

    std::vector<uint8_t> out;

private:
    // A link to another directory, whose offset means nothing once copied unless followed.
    static bool IsLink(uint16_t tag)
    {
        return tag == kExifDirectoryTag || tag == kGpsDirectoryTag || tag == kInteropDirectoryTag ||
               tag == kSubDirectoriesTag;
    }
    static bool LeadsToDirectory(uint16_t tag, int depth)
    {
        if (depth == 0)
            return tag == kExifDirectoryTag || tag == kGpsDirectoryTag;
        return depth == 1 && tag == kInteropDirectoryTag;
    }

    // Appends n bytes at the next even offset (where TIFF wants values and directories) and
    // returns that offset in the file; 0 past kMaxExifBytes or 4 GiB.
    uint32_t Append(const uint8_t* bytes, size_t n)
    {
        if (out.size() % 2 != 0)
            out.push_back(0);
        const int64_t placed = m_base + int64_t(out.size());
        if (placed <= 0 || placed + int64_t(n) > int64_t{UINT32_MAX} || !AppendRest(bytes, n))
            return 0;
        return uint32_t(placed);
    }
    // Appends n bytes right after the last ones.
    bool AppendRest(const uint8_t* bytes, size_t n)
    {
        if (n > kMaxExifBytes - std::min(out.size(), kMaxExifBytes))
            return false;
        out.insert(out.end(), bytes, bytes + n);
        return true;
    }

    const TiffView& m_src;
    int64_t m_base;
    std::vector<uint32_t> m_copied;  // at most four: the depth bounds the links followed
};

// What of a TIFF file's first directory and those it leads to is its EXIF block: the
// descriptive entries, and the EXIF and GPS directories whole (or without the maker's notes).
bool ExifOfTiff(int depth, uint16_t tag, uint16_t)
{
    return depth > 0 || IsDescriptive(tag) || tag == kExifDirectoryTag || tag == kGpsDirectoryTag;
}
bool ExifOfTiffWithoutNotes(int depth, uint16_t tag, uint16_t type)
{
    return (depth != 1 || tag != kMakerNoteTag) && ExifOfTiff(depth, tag, type);
}

// Whether the directory at `offset` of `tiff` links to an EXIF directory.
bool HasExifLink(const TiffView& tiff, uint32_t offset)
{
    bool linked = false;
    tiff.Walk(offset, [&](uint16_t tag, uint16_t, uint32_t, size_t) {
        linked = linked || tag == kExifDirectoryTag;
    });
    return linked;
}

// The byte order of a classic TIFF header; false when `bytes` does not start with one.
bool ReadTiffHeader(const uint8_t* bytes, size_t size, bool& bigEndian)
{
    if (size < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M'))
        return false;
    bigEndian = bytes[0] == 'M';
    return (bigEndian ? LoadU16BE(bytes + 2) : LoadU16LE(bytes + 2)) == 42;
}

// The parts of a TIFF file that ExifBlockOfTiff reads, read into `file` (as large as the file
// and empty elsewhere) at their places: the header, the directory at `offset` and those it
// leads to, as TreeCopier follows them, and the values it may copy. A directory's values are
// read until they pass kMaxExifBytes (the maker's notes apart), where its copy is given up
// whatever follows. False when a read fails.
class TiffPartsReader {
public:
    TiffPartsReader(const TiffReadFn& read, uint8_t* file, uint64_t size)
        : m_read(read), m_file(file), m_size(size)
    {
    }

    bool ReadHeader() { return Read(0, 8); }

    bool ReadDirectory(uint32_t offset, int depth, bool bigEndian)
    {
        if (depth > 2 || std::find(m_visited.begin(), m_visited.end(), offset) != m_visited.end())
            return true;
        m_visited.push_back(offset);
        const TiffView view(m_file, size_t(m_size), bigEndian);
        if (!view.Fits(offset, 2))
            return true;
        if (!Read(offset, 2))
            return false;
        const uint64_t entries = view.U16(offset);
        if (!view.Fits(uint64_t{offset} + 2, entries * 12 + 4))
            return true;
        if (!Read(uint64_t{offset} + 2, entries * 12 + 4))
            return false;
        uint64_t values = 0;
        bool ok = true;
        view.Walk(offset, [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            const uint64_t bytes = TypeBytes(type) * count;
            if (!ok || bytes == 0)
                return;
            const bool link = depth == 0 ? tag == kExifDirectoryTag || tag == kGpsDirectoryTag
                                         : depth == 1 && tag == kInteropDirectoryTag;
            if (link && count == 1 && (type == kTypeLong || type == kTypeIfd)) {
                ok = ReadDirectory(view.U32(valueAt), depth + 1, bigEndian);
                return;
            }
            const bool notes = depth == 1 && tag == kMakerNoteTag;
            if (bytes <= 4 || bytes > kMaxExifBytes || !ExifOfTiff(depth, tag, type) ||
                (!notes && values > kMaxExifBytes))
                return;
            const uint32_t from = view.U32(valueAt);
            if (!view.Fits(from, bytes))
                return;
            values += notes ? 0 : bytes;
            ok = Read(from, size_t(bytes));
        });
        return ok;
    }

private:
    bool Read(uint64_t offset, uint64_t n) { return m_read(offset, m_file + offset, size_t(n)); }

    const TiffReadFn& m_read;
    uint8_t* m_file;
    uint64_t m_size;
    std::vector<uint32_t> m_visited;
};

}  // namespace

std::vector<uint8_t> ExifBlockOfTiff(const uint8_t* file, size_t size, uint32_t ifd)
{
    bool bigEndian;
    if (!ReadTiffHeader(file, size, bigEndian))
        return {};
    const TiffView source(file, size, bigEndian);
    const auto copy = [&](KeepFn keep) {
        TreeCopier copier(source, 0);
        copier.out.assign(file, file + 4);
        copier.out.resize(8);
        const uint32_t first = copier.Copy(ifd, 0, keep);
        return std::make_pair(first, std::move(copier.out));
    };
    auto [first, block] = copy(ExifOfTiff);
    // The maker's notes alone often pass the limit (a camera's take 75 KB), and with them the
    // whole EXIF directory would be left out: it is then kept without them.
    if (first != 0 && HasExifLink(TiffView(block.data(), block.size(), bigEndian), first) !=
                          HasExifLink(source, ifd))
        std::tie(first, block) = copy(ExifOfTiffWithoutNotes);
    TiffBlock written(block, bigEndian);
    if (first == 0 || written.U16(first) == 0)
        return {};
    written.Put32(4, first);
    return block;
}

bool LayOutExifForTiff(const std::vector<uint8_t>& exif, uint32_t at, TiffExif& out)
{
    out = TiffExif{};
    if (!ReadTiffHeader(exif.data(), exif.size(), out.bigEndian))
        return false;
    const TiffView block(exif.data(), exif.size(), out.bigEndian);
    uint32_t exifIfd = 0, gpsIfd = 0;
    const bool first =
        block.Walk(block.U32(4), [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            if ((tag == kExifDirectoryTag || tag == kGpsDirectoryTag) && count == 1 &&
                (type == kTypeLong || type == kTypeIfd))
                (tag == kExifDirectoryTag ? exifIfd : gpsIfd) = block.U32(valueAt);
            if (!IsDescriptive(tag) || type != kTypeAscii || count == 0)
                return;
            const size_t from = count <= 4 ? valueAt : block.U32(valueAt);
            if (!block.Fits(from, count))
                return;
            const char* text = reinterpret_cast<const char*>(exif.data() + from);
            std::string value(text, strnlen(text, count));
            if (!value.empty())
                out.texts.emplace_back(tag, std::move(value));
        });
    if (!first)
        return false;
    TreeCopier copier(block, int64_t{at});
    // What describes a JPEG's compressed data only (component order, bits a pixel, the
    // decoded size) does not belong in a TIFF file, whose own tags say it.
    const auto notJpegOnly = [](int depth, uint16_t tag, uint16_t) {
        return depth > 1 ||
               (tag != 0x9101 && tag != 0x9102 && tag != kPixelXTag && tag != kPixelYTag);
    };
    if (exifIfd != 0 && (out.exifIfd = copier.Copy(exifIfd, 1, notJpegOnly)) == 0)
        return false;
    if (gpsIfd != 0 && (out.gpsIfd = copier.Copy(gpsIfd, 2, KeepAll)) == 0)
        return false;
    out.directories = std::move(copier.out);
    return true;
}

// Whether the block is laid out as cameras write it: the first directory, its EXIF and GPS
// directories and the EXIF directory's interoperability one each where no other is, none of
// them leading on to another (the first one only to a preview directory that leads nowhere),
// and no sub-directories. A block laid out otherwise (a link back to the first directory, a
// chain of thousands) would carry its tangle into every file we write.
bool HasPlainLayout(const TiffView& block)
{
    struct Range {
        uint64_t from, to;
    };
    std::vector<Range> taken;
    const auto take = [&](uint32_t offset, uint32_t* next, auto&& visit) {
        size_t nextAt = 0;
        if (!block.Walk(offset, visit, &nextAt))
            return false;
        const Range r{offset, nextAt + 4};
        for (const Range& t : taken)
            if (r.from < t.to && t.from < r.to)
                return false;
        taken.push_back(r);
        *next = block.U32(nextAt);
        return true;
    };
    bool plain = true;
    // Records the links a directory may hold; any other link, or sub-directories, make the
    // layout one we do not keep.
    const auto linksTo = [&](uint32_t* exif, uint32_t* gps, uint32_t* interop) {
        return [&plain, &block, exif, gps, interop](uint16_t tag, uint16_t type, uint32_t count,
                                                    size_t valueAt) {
            uint32_t* to = tag == kExifDirectoryTag      ? exif
                           : tag == kGpsDirectoryTag     ? gps
                           : tag == kInteropDirectoryTag ? interop
                                                         : nullptr;
            const bool isLink = tag == kExifDirectoryTag || tag == kGpsDirectoryTag ||
                                tag == kInteropDirectoryTag || tag == kSubDirectoriesTag;
            if (to && count == 1 && (type == kTypeLong || type == kTypeIfd))
                *to = block.U32(valueAt);
            else if (isLink)
                plain = false;
        };
    };
    uint32_t exif = 0, gps = 0, interop = 0, next = 0, after = 0;
    if (!take(block.U32(4), &next, linksTo(&exif, &gps, nullptr)) || !plain)
        return false;
    if (next != 0 && (!take(next, &after, linksTo(nullptr, nullptr, nullptr)) || after != 0))
        return false;
    if (exif != 0 && (!take(exif, &after, linksTo(nullptr, nullptr, &interop)) || after != 0))
        return false;
    for (uint32_t leaf : {gps, interop})
        if (leaf != 0 && (!take(leaf, &after, linksTo(nullptr, nullptr, nullptr)) || after != 0))
            return false;
    return plain;
}

// A new block of the first directory with its EXIF, GPS and interoperability directories, each
// once and leading nowhere, and of what the entries `keep` accepts point at; empty when nothing
// is left.
std::vector<uint8_t> RelaidBlock(const std::vector<uint8_t>& tiff, bool bigEndian,
                                 KeepFn keep = KeepAll)
{
    const TiffView source(tiff.data(), tiff.size(), bigEndian);
    TreeCopier copier(source, 0);
    copier.out.assign(tiff.begin(), tiff.begin() + 4);
    copier.out.resize(8);
    const uint32_t first = copier.Copy(source.U32(4), 0, keep);
    if (first == 0)
        return {};
    std::vector<uint8_t> block = std::move(copier.out);
    StoreU32(block.data() + 4, first, bigEndian);
    return block;
}

bool FitExifToPicture(std::vector<uint8_t>& tiff, uint32_t width, uint32_t height)
{
    bool bigEndian;
    if (tiff.size() > kMaxExifBytes || !ReadTiffHeader(tiff.data(), tiff.size(), bigEndian))
        return false;
    if (!HasPlainLayout(TiffView(tiff.data(), tiff.size(), bigEndian))) {
        std::vector<uint8_t> relaid = RelaidBlock(tiff, bigEndian);
        if (relaid.empty())
            return false;
        tiff = std::move(relaid);
    }
    TiffBlock block(tiff, bigEndian);

    uint32_t exifDirectory = 0;
    size_t nextAt = 0;
    const bool first = block.Walk(
        block.U32(4),
        [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            if (tag == kOrientationTag)
                block.SetNumber(type, count, valueAt, 1);
            else if (tag == kExifDirectoryTag && count == 1 && type == kTypeLong)
                exifDirectory = block.U32(valueAt);
        },
        &nextAt);
    if (!first)
        return false;
    block.Put32(nextAt, 0);  // no second directory: the old preview is gone
    if (exifDirectory != 0 && exifDirectory != block.U32(4))
        block.Walk(exifDirectory, [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            if (tag == kPixelXTag)
                block.SetNumber(type, count, valueAt, width);
            else if (tag == kPixelYTag)
                block.SetNumber(type, count, valueAt, height);
        });
    return true;
}

namespace {

// What identifies a person, a place or a camera body, and what may hide such data, by its
// number in the first or the EXIF directory (the two share one set of numbers). Writers put
// some of these in the other directory than the standard says, so both are searched.
constexpr uint16_t kPersonalTags[] = {
    0x013b,  // Artist
    0x0201,  // the preview's offset and length, should a writer have put them here
    0x0202,
    0x02bc,  // an XMP packet inside the EXIF block, which we do not edit
    0x83bb,  // IPTC data: creator, city, contact
    0x8649,  // Photoshop's resources: IPTC, XMP and a preview of their own
    0x8825,  // the link to the GPS directory: position, altitude, direction, GPS time
    0x927c,  // MakerNote: the maker's own entries, serial numbers among them
    0x9286,  // UserComment
    0x9c9c,  // XPComment, the same as Windows writes it
    0x9c9d,  // XPAuthor
    0xa420,  // ImageUniqueID
    0xa430,  // CameraOwnerName
    0xa431,  // BodySerialNumber
    0xa435,  // LensSerialNumber
    0xa437,  // Photographer
    0xa438,  // ImageEditor
    0xc62f,  // CameraSerialNumber of DNG
    0xea1d,  // OffsetSchema: where the maker note had moved to, meaningless without it
};

// What an interoperability directory holds: the rule it follows ("R98", "R03" or "THM") and
// version, a related file's format and size. Anything else there has no business in it, nor has
// an entry of another type: a GPS directory linked as this one would hold its latitude in 2.
bool IsInterop(uint16_t tag, uint16_t type)
{
    switch (tag) {
    case 0x0001:
        return type == kTypeAscii;
    case 0x0002:
        return type == 7;
    case 0x1000:
        return type == kTypeAscii;
    case 0x1001:
    case 0x1002:
        return type == kTypeShort || type == kTypeLong;
    default:
        return false;
    }
}

bool KeepImpersonal(int depth, uint16_t tag, uint16_t type)
{
    if (depth >= 2)
        return IsInterop(tag, type);
    // The numbers of GPS entries (0 to 31) mean nothing in these directories: such entries are a
    // GPS directory reached through another link, and stay behind with it.
    if (tag < 0x20)
        return false;
    return std::find(std::begin(kPersonalTags), std::end(kPersonalTags), tag) ==
           std::end(kPersonalTags);
}

}  // namespace

bool RemovePersonalExif(std::vector<uint8_t>& tiff)
{
    bool bigEndian;
    if (tiff.size() > kMaxExifBytes || !ReadTiffHeader(tiff.data(), tiff.size(), bigEndian)) {
        tiff.clear();
        return false;
    }
    // Copied anew rather than blanked in place: the bytes of what goes are gone with it, and so
    // is whatever lay between the values (the preview, padding, a maker note's own data).
    std::vector<uint8_t> kept = RelaidBlock(tiff, bigEndian, KeepImpersonal);
    const bool readable = !kept.empty();
    const TiffView view(kept.data(), kept.size(), bigEndian);
    if (readable && view.U16(view.U32(4)) == 0)
        kept.clear();  // not one entry left: nothing worth a block
    tiff = std::move(kept);
    return readable;
}

std::vector<uint8_t> TakeExifBlock(const uint8_t* data, size_t size)
{
    static const uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    if (size >= sizeof kPrefix && std::memcmp(data, kPrefix, sizeof kPrefix) == 0) {
        data += sizeof kPrefix;
        size -= sizeof kPrefix;
    }
    if (size == 0 || size > kMaxExifBytes)
        return {};
    return std::vector<uint8_t>(data, data + size);
}

std::vector<uint8_t> TakeOffsetExifBlock(const uint8_t* data, size_t size)
{
    if (size < 4)
        return {};
    const uint32_t skip = LoadU32BE(data);
    if (skip > size - 4)
        return {};
    return TakeExifBlock(data + 4 + skip, size - 4 - skip);
}

void FitXmpToPicture(std::vector<uint8_t>& xmp)
{
    // tiff:Orientation="6" or <tiff:Orientation>6</tiff:Orientation>: one digit either way.
    for (const char* key : {"tiff:Orientation=\"", "tiff:Orientation='", "<tiff:Orientation>"}) {
        const size_t n = std::strlen(key);
        auto at = xmp.begin();
        while ((at = std::search(at, xmp.end(), key, key + n)) != xmp.end()) {
            at += long(n);
            if (at != xmp.end() && *at >= '1' && *at <= '8')
                *at = '1';
        }
    }
}

void FitMetadataToPicture(Image& image)
{
    FitMetadataToSize(image.Meta(), image.Width(), image.Height());
}

void FitMetadataToSize(Metadata& meta, uint32_t width, uint32_t height)
{
    if (!meta.exif.empty() && !FitExifToPicture(meta.exif, width, height))
        meta.exif.clear();
    FitXmpToPicture(meta.xmp);
}

}  // namespace imaging

namespace imaging {

bool ReadTiffExifParts(const TiffReadFn& read, uint8_t* file, uint64_t size, uint32_t ifd)
{
    TiffPartsReader parts(read, file, size);
    bool bigEndian = false;
    if (size < 8 || !parts.ReadHeader())
        return false;
    return !ReadTiffHeader(file, size_t(size), bigEndian) || parts.ReadDirectory(ifd, 0, bigEndian);
}

}  // namespace imaging
