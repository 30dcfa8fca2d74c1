// SPDX-License-Identifier: GPL-3.0-or-later
// Grids of AVIF files built here box by box around a tile of our own encoder: canvases and
// tiles that claim more than the cap are refused before libheif reads the file, however the
// grid's description is split; honest grids still decode.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xffff);
}

void PutText(Bytes& b, const char* text)
{
    b.insert(b.end(), text, text + std::strlen(text));
}

Bytes Box(const char* type, const Bytes& body)
{
    Bytes b;
    Put32(b, uint32_t(body.size() + 8));
    PutText(b, type);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A box with a version and flags.
Bytes FullBox(const char* type, uint8_t version, uint32_t flags, Bytes body)
{
    Bytes head{version, uint8_t(flags >> 16), uint8_t(flags >> 8), uint8_t(flags)};
    head.insert(head.end(), body.begin(), body.end());
    return Box(type, head);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Ispe(uint32_t width, uint32_t height)
{
    Bytes b;
    Put32(b, width);
    Put32(b, height);
    return FullBox("ispe", 0, 0, b);
}

// One AV1 tile of 64 x 64 from our own encoder: its av1C property and its coded data.
struct Tile {
    Bytes av1C;
    Bytes data;
};

const Tile& OurTile()
{
    static const Tile tile = [] {
        imaging::MemoryWriter out;
        const imaging::Image picture = testsupport::PatternImage(64, 64, false);
        EXPECT_OK(imaging::EncodeAvif(picture, {}, out));
        const Bytes& file = out.Bytes();
        Tile t;
        const std::string av1C = "av1C", mdat = "mdat";
        const auto box = std::search(file.begin(), file.end(), av1C.begin(), av1C.end());
        const auto data = std::search(file.begin(), file.end(), mdat.begin(), mdat.end());
        if (box - file.begin() < 4 || data == file.end())
            return t;
        const size_t size = imaging::LoadU32BE(&*(box - 4));
        t.av1C.assign(box - 4, box - 4 + long(size));
        t.data.assign(data + 4, file.end());  // no metadata: the tile's data is all there is
        return t;
    }();
    return tile;
}

// A grid (item 1, the primary image) of rows x columns references to one tile (item 2). The
// grid's description is stored in pieces of `split` bytes, apart from each other, in the file
// (method 0) or in the item data box (method 1).
struct GridFile {
    uint32_t width = 64, height = 64;
    uint8_t rows = 1, columns = 1;
    std::vector<size_t> split = {8};
    uint16_t method = 0;
    bool gridSized = true;
    uint32_t gridWidth = 0, gridHeight = 0;  // the grid's ispe: 0 for its canvas
    uint32_t tileWidth = 64, tileHeight = 64;
};

Bytes GridDescription(const GridFile& g)
{
    const bool wide = g.width > 0xffff || g.height > 0xffff;
    Bytes d{0, uint8_t(wide ? 1 : 0), uint8_t(g.rows - 1), uint8_t(g.columns - 1)};
    if (wide) {
        Put32(d, g.width);
        Put32(d, g.height);
    } else {
        Put16(d, g.width);
        Put16(d, g.height);
    }
    return d;
}

Bytes Build(const GridFile& g)
{
    const Tile& tile = OurTile();
    Bytes description = GridDescription(g);
    // Each piece followed by a byte that belongs to no extent.
    Bytes scattered;
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // offset in the store, length
    size_t at = 0;
    for (size_t n : g.split) {
        n = std::min(n, description.size() - at);
        pieces.emplace_back(uint32_t(scattered.size()), uint32_t(n));
        scattered.insert(scattered.end(), description.begin() + long(at),
                         description.begin() + long(at + n));
        scattered.push_back(0xee);
        at += n;
    }
    const Bytes ftyp = Box(
        "ftyp", Join({{'a', 'v', 'i', 'f', 0, 0, 0, 0}, {'a', 'v', 'i', 'f', 'm', 'i', 'f', '1'}}));
    const auto meta = [&](uint32_t mdatBody) {
        Bytes hdlr(4, 0);
        PutText(hdlr, "pict");
        hdlr.resize(hdlr.size() + 13, 0);
        Bytes pitm;
        Put16(pitm, 1);
        Bytes infeGrid, infeTile;
        Put16(infeGrid, 1);
        Put16(infeGrid, 0);
        PutText(infeGrid, "grid");
        infeGrid.push_back(0);
        Put16(infeTile, 2);
        Put16(infeTile, 0);
        PutText(infeTile, "av01");
        infeTile.push_back(0);
        Bytes iinf;
        Put16(iinf, 2);
        iinf = Join({iinf, FullBox("infe", 2, 0, infeGrid), FullBox("infe", 2, 1, infeTile)});
        // Version 1: a construction method per item; offsets and lengths of 4 bytes.
        Bytes iloc{0x44, 0x00};
        Put16(iloc, 2);
        Put16(iloc, 1);
        Put16(iloc, g.method);
        Put16(iloc, 0);
        Put16(iloc, uint32_t(pieces.size()));
        const uint32_t gridBase = g.method == 0 ? mdatBody + uint32_t(tile.data.size()) : 0;
        for (auto [offset, length] : pieces) {
            Put32(iloc, gridBase + offset);
            Put32(iloc, length);
        }
        Put16(iloc, 2);
        Put16(iloc, 0);
        Put16(iloc, 0);
        Put16(iloc, 1);
        Put32(iloc, mdatBody);
        Put32(iloc, uint32_t(tile.data.size()));
        Bytes dimg;
        Put16(dimg, 1);
        Put16(dimg, uint32_t(g.rows) * g.columns);
        for (int i = 0; i < g.rows * g.columns; ++i)
            Put16(dimg, 2);
        const Bytes ipco = Box("ipco", Join({Ispe(g.gridWidth ? g.gridWidth : g.width,
                                                  g.gridHeight ? g.gridHeight : g.height),
                                             tile.av1C, Ispe(g.tileWidth, g.tileHeight)}));
        Bytes ipma;
        Put32(ipma, 2);
        Put16(ipma, 1);
        ipma.push_back(g.gridSized ? 1 : 0);
        if (g.gridSized)
            ipma.push_back(0x01);
        Put16(ipma, 2);
        ipma.push_back(2);
        ipma.push_back(0x82);  // essential: the tile's coding
        ipma.push_back(0x03);
        return FullBox("meta", 0, 0,
                       Join({FullBox("hdlr", 0, 0, hdlr), FullBox("pitm", 0, 0, pitm),
                             FullBox("iinf", 0, 0, iinf), FullBox("iloc", 1, 0, iloc),
                             FullBox("iref", 0, 0, Box("dimg", dimg)),
                             Box("iprp", Join({ipco, FullBox("ipma", 0, 0, ipma)})),
                             g.method == 1 ? Box("idat", scattered) : Bytes()}));
    };
    const size_t metaSize = meta(0).size();
    const uint32_t mdatBody = uint32_t(ftyp.size() + metaSize + 8);
    const Bytes mdat = Box("mdat", g.method == 0 ? Join({tile.data, scattered}) : Bytes(tile.data));
    return Join({ftyp, meta(mdatBody), mdat});
}

imaging::Status Load(const Bytes& file, imaging::Image& image, uint64_t maxPixels)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = maxPixels;
    return imaging::LoadMemory(file.data(), file.size(), imaging::ImageType::None, opt, image);
}

TEST(HeifCanvas, HonestGridsBuiltHereDecodeWhereverTheirDescriptionLies)
{
    ASSERT_FALSE(OurTile().av1C.empty());
    const struct {
        const char* what;
        GridFile grid;
    } cases[] = {
        {"one tile, described in one extent", {}},
        {"one tile, described in two extents", {64, 64, 1, 1, {1, 7}}},
        {"four tiles, described in the item data box in three extents",
         {128, 128, 2, 2, {2, 3, 3}, 1}},
        {"a canvas cut from its tiles, described in bytes",
         {100, 90, 2, 2, {1, 1, 1, 1, 1, 1, 1, 1}}},
    };
    const imaging::Image tile = testsupport::PatternImage(64, 64, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::Image image;
        EXPECT_OK(Load(Build(c.grid), image, imaging::kMaxPixels));
        ASSERT_EQ(image.Width(), c.grid.width);
        ASSERT_EQ(image.Height(), c.grid.height);
        // The first tile's place holds the tile. The grid carries no colour description of
        // its own, so libheif converts the tiles' samples as it assumes them to be: the bound
        // is wider than the lossy one, yet far below a wrong tile or channel order.
        double sum = 0;
        for (uint32_t y = 0; y < 64 && y < image.Height(); ++y)
            for (uint32_t x = 0; x < 64 && x < image.Width(); ++x)
                for (int k = 0; k < 3; ++k)
                    sum += std::abs(int(image.Row(y)[x * 3 + k]) - int(tile.Row(y)[x * 3 + k]));
        const uint32_t w = std::min<uint32_t>(64, image.Width()),
                       h = std::min<uint32_t>(64, image.Height());
        EXPECT_LT(sum / (w * h * 3), 16.0);
    }
}

TEST(HeifCanvas, ClaimsPastTheCapAreRefusedBeforeLibheifReadsTheFile)
{
    const struct {
        const char* what;
        GridFile grid;
        uint64_t maxPixels;
        imaging::ErrorCode code;
        const char* message;
    } cases[] = {
        {"65535 x 65535 canvas described in two extents (1 + 7 bytes)",
         {65535, 65535, 1, 1, {1, 7}},
         imaging::kMaxPixels,
         imaging::ErrorCode::TooLarge,
         "avif: 65535 x 65535 pixels exceeds"},
        {"30000 x 30000 canvas in two extents of the item data box",
         {30000, 30000, 1, 1, {1, 7}, 1},
         imaging::kMaxPixels,
         imaging::ErrorCode::TooLarge,
         "avif: 30000 x 30000 pixels exceeds"},
        {"100000 x 100000 canvas of 32-bit sides, a byte an extent",
         {100000, 100000, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
         imaging::kMaxPixels,
         imaging::ErrorCode::TooLarge,
         "avif: 100000 x 100000 pixels exceeds"},
        {"grid without a size of its own, over a small cap",
         {512, 512, 1, 1, {1, 7}, 0, false},
         64 * 64 * 4,
         imaging::ErrorCode::TooLarge,
         "avif: 512 x 512 pixels exceeds"},
        {"16384 x 16384 canvas whose image says 128 x 128",
         {16384, 16384, 1, 1, {8}, 0, true, 128, 128},
         imaging::kMaxPixels,
         imaging::ErrorCode::Corrupt,
         "avif: grid canvas 16384 x 16384 differs from the image's stated size 128 x 128"},
        {"a tile claiming 65535 x 65535",
         {64, 64, 1, 1, {8}, 0, true, 0, 0, 65535, 65535},
         imaging::kMaxPixels,
         imaging::ErrorCode::TooLarge,
         "avif: 65535 x 65535 pixels exceeds"},
        {"tiles of 64 megapixels on a canvas of 64 x 64",
         {64, 64, 1, 1, {8}, 0, true, 0, 0, 8192, 8192},
         imaging::kMaxPixels,
         imaging::ErrorCode::TooLarge,
         "avif: grid canvas 64 x 64 is made of pictures of far more pixels than it shows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Build(c.grid);
        EXPECT_LT(file.size(), 4096u);
        imaging::Image image;
        EXPECT_STATUS(Load(file, image, c.maxPixels), c.code, c.message);
        EXPECT_FALSE(image.IsValid());
    }
}

}  // namespace
