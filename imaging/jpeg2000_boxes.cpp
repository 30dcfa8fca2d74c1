// SPDX-License-Identifier: GPL-3.0-or-later
// The JP2 boxes that carry what OpenJPEG leaves out: EXIF and XMP in "uuid" boxes, and an ICC
// profile in the header box's colour box.
#include <cstring>
#include <vector>

#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/iso_box.h"
#include "imaging/jpeg2000_internal.h"

namespace imaging::jpeg2000 {

namespace {

void AppendU32BE(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(v >> shift));
}

// Splits a run of boxes; false when they do not add up (the boxes before the damage are kept).
bool SplitBoxes(const uint8_t* data, size_t size, std::vector<IsoBox>& boxes)
{
    ByteReader in(data, size);
    IsoBox box;
    while (NextIsoBox(in, box))
        boxes.push_back(box);
    return in.Remaining() == 0;
}

// The boxes that carry EXIF and XMP in a JP2 file: "uuid" boxes named by these.
constexpr uint32_t kUuidBox = 0x75756964;  // uuid
constexpr uint8_t kExifUuid[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E',
                                   'x', 'i', 'f', '-', '>', 'J', 'P', '2'};
constexpr uint8_t kXmpUuid[16] = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                  0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
constexpr size_t kMaxXmpBytes = 4u << 20;

void AppendUuidBox(std::vector<uint8_t>& boxes, const uint8_t (&uuid)[16],
                   const std::vector<uint8_t>& payload)
{
    AppendU32BE(boxes, uint32_t(8 + 16 + payload.size()));
    AppendU32BE(boxes, kUuidBox);
    boxes.insert(boxes.end(), uuid, uuid + 16);
    boxes.insert(boxes.end(), payload.begin(), payload.end());
}

}  // namespace

void ReadMetadataBoxes(const uint8_t* data, size_t size, Metadata& meta)
{
    std::vector<IsoBox> boxes;
    SplitBoxes(data, size, boxes);  // the boxes before any damage are still good
    for (const IsoBox& box : boxes) {
        if (box.type != kUuidBox || box.body.Size() < 16)
            continue;
        const uint8_t* uuid = box.body.Data();
        const uint8_t* payload = uuid + 16;
        size_t length = box.body.Size() - 16;
        if (std::memcmp(uuid, kExifUuid, 16) == 0 && meta.exif.empty()) {
            static const uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
            if (length >= 6 && std::memcmp(payload, kExifPrefix, 6) == 0) {
                payload += 6;
                length -= 6;
            }
            if (length <= kMaxExifBytes)
                meta.exif.assign(payload, payload + length);
        } else if (std::memcmp(uuid, kXmpUuid, 16) == 0 && meta.xmp.empty() &&
                   length <= kMaxXmpBytes) {
            meta.xmp.assign(payload, payload + length);
        }
    }
}

// OpenJPEG's JP2 writer gives every file an enumerated colour box and cannot take an ICC
// profile or metadata, so the file is rebuilt from the boxes it wrote: with a profile, the
// header box's colour box is replaced by one that holds it (method 2, a restricted ICC
// profile); the EXIF and XMP boxes follow the header box.
Status WriteWithMetadata(const std::vector<uint8_t>& file, const Metadata& meta, ByteWriter& out)
{
    constexpr uint32_t kHeaderBox = 0x6a703268;  // jp2h
    constexpr uint32_t kColourBox = 0x636f6c72;  // colr
    const std::vector<uint8_t>& profile = meta.iccProfile;
    std::vector<IsoBox> top, inner;
    std::vector<uint8_t> header;
    bool placed = profile.empty();
    bool found = false;
    if (SplitBoxes(file.data(), file.size(), top))
        for (const IsoBox& box : top) {
            if (box.type != kHeaderBox || found)
                continue;
            found = true;
            if (!SplitBoxes(box.body.Data(), box.body.Size(), inner))
                break;
            std::vector<uint8_t> children;
            for (const IsoBox& child : inner) {
                if (child.type == kColourBox && !profile.empty())
                    continue;
                children.insert(children.end(), child.whole.Data(),
                                child.whole.Data() + child.whole.Size());
                if (!placed) {  // right after the image header box, which comes first
                    AppendU32BE(children, uint32_t(8 + 3 + profile.size()));
                    AppendU32BE(children, kColourBox);
                    children.insert(children.end(), {2, 0, 0});
                    children.insert(children.end(), profile.begin(), profile.end());
                    placed = true;
                }
            }
            AppendU32BE(header, uint32_t(8 + children.size()));
            AppendU32BE(header, kHeaderBox);
            header.insert(header.end(), children.begin(), children.end());
        }
    if (!found || !placed)
        return Status::Fail(ErrorCode::Library,
                            "jpeg2000: cannot place the colour profile or metadata in the file");
    if (!meta.exif.empty())
        AppendUuidBox(header, kExifUuid, meta.exif);
    if (!meta.xmp.empty())
        AppendUuidBox(header, kXmpUuid, meta.xmp);
    for (const IsoBox& box : top) {
        const bool ok = box.type == kHeaderBox ? out.Write(header.data(), header.size())
                                               : out.Write(box.whole.Data(), box.whole.Size());
        if (!ok)
            return Status::Fail(ErrorCode::Io,
                                "jpeg2000: cannot write the picture" + WriteFailureText(out));
    }
    return Status::Ok();
}

}  // namespace imaging::jpeg2000
