// SPDX-License-Identifier: GPL-3.0-or-later
// GIF reading through giflib: the first image of the file on its logical screen (alone when the
// screen is far larger, see KeepsCanvas), with its local
// or global colour map, interlacing and transparent colour (which becomes alpha).
// GIF writing: a picture of at most 256 colours exactly, others through libimagequant's
// palette and dithering; transparency as one transparent colour.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/gif_support.h"
#include "imaging/palette_maker.h"

namespace imaging {

// Moves pictures between GIF files and pixels, with giflib handling the blocks and the compression
// and the two callbacks joining it to the reader or writer kept in UserData. Decoding walks the
// records to the first image, settles the canvas and its transparency, then allocates the picture
// and fills it row by row. Encoding first makes a palette and one index per pixel, trying the
// exact colours before libimagequant, and then writes the screen, the transparent colour, the
// image descriptor and the rows in that order. Library errors are turned into Status values, with
// cancellation tested between rows.
int ReadGifData(GifFileType* gif, GifByteType* dst, int n)
{
    auto* in = static_cast<ByteReader*>(gif->UserData);
    const size_t count = std::min(in->Remaining(), size_t(std::max(n, 0)));
    in->Read(dst, count);
    return int(count);
}

Status GifFail(int error, const std::string& where)
{
    // Damage is the default. The two codes for input that ran out become Truncated, so callers can
    // tell a cut-off file from a broken one.
    ErrorCode code = ErrorCode::Corrupt;
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON)
        code = ErrorCode::Truncated;
    else if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
        code = ErrorCode::OutOfMemory;
    if (code == ErrorCode::Truncated)
        return Status::Fail(code, "gif: data ends early, " + where);
    // giflib gives null for a code it has no text for.
    const char* text = GifErrorString(error);
    return Status::Fail(code, "gif: " + where + " (" + (text ? LowerFirst(text) : "damaged") + ")");
}

// giflib compares the returned count with the one it asked for, so a failed write returns 0 and
// makes the library call fail. GifWriteFail then finds the cause in the writer.
int WriteGifData(GifFileType* gif, const GifByteType* src, int n)
{
    auto* out = static_cast<ByteWriter*>(gif->UserData);
    return n > 0 && WriteFromLibrary(*out, src, size_t(n)) ? n : 0;
}

Status GifWriteFail(ByteWriter& out, const std::string& where)
{
    // The writer's own failure is looked at first, because giflib knows only that its callback
    // fell short. Without one, the fault lies with the library call.
    if (!WriteFailureText(out).empty())
        return Status::Fail(ErrorCode::Io, "gif: " + WriteFailureText(out));
    return Status::Fail(ErrorCode::Library, "gif: cannot write " + where);
}

namespace {

// Reads the extension blocks that precede the first image; gives back its transparent colour.
Status SkipExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return GifFail(gif->Error, "in an extension block");
    // giflib hands over a block with its length in byte 0 and the data from byte 1. A control
    // block needs 4 data bytes. When several come before the image, the last one that parses sets
    // the transparent colour.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
    }
    // The remaining sub-blocks have to be read up to the null that ends them, or the next record
    // type would be taken from the middle of this extension.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return GifFail(gif->Error, "in an extension block");
    }
    return Status::Ok();
}

Status DecodeGifUnguarded(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    if (in.Remaining() == 0)
        return Status::Fail(ErrorCode::Truncated, "gif: the file is empty");
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "gif: decoding given up");
    int error = 0;
    // The handle is closed on every return below. It keeps a pointer to `in` for the callback.
    std::unique_ptr<GifFileType, GifCloser> file(DGifOpen(&in, ReadGifData, &error));
    if (!file)
        return GifFail(error, "in the header");
    GifFileType* gif = file.get();

    // Only the first image is read: whatever follows it (more frames of an animation) stays
    // unread, so the number of images giflib keeps stays at one.
    int transparent = NO_TRANSPARENT_COLOR;
    // Extensions may come in any number before the image; an image descriptor is the only way out
    // of the loop that goes on to decode.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return GifFail(gif->Error, "before the first image");
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record == TERMINATE_RECORD_TYPE)
            return Status::Fail(ErrorCode::Corrupt, "gif: the file holds no image");
        if (record != EXTENSION_RECORD_TYPE)
            return Status::Fail(ErrorCode::Corrupt, "gif: unknown block before the first image");
        if (Status s = SkipExtension(gif, transparent); !s)
            return s;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return GifFail(gif->Error, "in the image descriptor");
    // A reference into the giflib handle, filled by the call above, so it is valid only as long as
    // `file`.
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        return Status::Fail(ErrorCode::Corrupt, "gif: the first image has no pixels");
    // The image's own colour map takes precedence over the one for the whole file.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0)
        return Status::Fail(ErrorCode::Corrupt, "gif: the first image has no colour map");
    // A frame reaching past the logical screen widens it, as viewers do.
    uint64_t width = std::max<uint64_t>(uint64_t(std::max(gif->SWidth, 0)),
                                        uint64_t(frame.Left) + uint64_t(frame.Width));
    // Summed in 64 bits, as the width is, so large fields cannot wrap. A screen 100 high with a
    // frame of 20 rows starting at row 90 gives 110.
    uint64_t height = std::max<uint64_t>(uint64_t(std::max(gif->SHeight, 0)),
                                         uint64_t(frame.Top) + uint64_t(frame.Height));
    uint32_t left = uint32_t(frame.Left), top = uint32_t(frame.Top);
    // When the canvas is dropped, the frame becomes the whole picture and its offsets must go to
    // zero, or the rows would be written outside the smaller image.
    if (!KeepsCanvas(width, height, uint64_t(frame.Width), uint64_t(frame.Height))) {
        width = uint64_t(frame.Width);
        height = uint64_t(frame.Height);
        left = top = 0;
    }
    // Checked after the canvas decision, so the pixel limit applies to the size that is really
    // allocated.
    if (Status s = CheckDimensions("gif", width, height, opt.maxPixels); !s)
        return s;
    const bool covers =
        left == 0 && top == 0 && uint64_t(frame.Width) == width && uint64_t(frame.Height) == height;
    // An index the map does not hold marks no colour: transparent index 200 with a map of 128
    // colours is dropped, and by itself no longer calls for an alpha channel.
    if (transparent >= colours->ColorCount)
        transparent = NO_TRANSPARENT_COLOR;
    // A frame that leaves part of the canvas bare needs alpha even without a transparent colour.
    const bool withAlpha = transparent != NO_TRANSPARENT_COLOR || !covers;
    if (Status s = out.Allocate(uint32_t(width), uint32_t(height), withAlpha, opt.maxPixels); !s)
        return s;
    // The screen around the first image is transparent black.
    std::memset(out.Pixels(), 0, out.RowBytes() * out.Height());
    // A frame that covers the canvas sets each alpha value itself, so only the other case needs
    // clearing. The single call relies on the alpha rows lying one after another.
    if (withAlpha && !covers)
        std::memset(out.AlphaRow(0), 0, size_t(out.Width()) * out.Height());

    const uint32_t frameWidth = uint32_t(frame.Width);
    const uint32_t frameHeight = uint32_t(frame.Height);
    std::vector<GifPixelType> line(frameWidth);
    // Rows of an interlaced image are stored in four passes. In a frame of 10 rows the order is 0,
    // 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. A small frame may have passes with no rows, which
    // the inner loop skips.
    const int passes = frame.Interlace ? 4 : 1;
    uint32_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = frame.Interlace ? kGifPassStart[pass] : 0;
        const uint32_t step = frame.Interlace ? kGifPassStep[pass] : 1;
        for (uint32_t row = start; row < frameHeight; row += step) {
            if (opt.IsCancelled())
                return Status::Fail(ErrorCode::Cancelled,
                                    "gif: decoding given up in row " + std::to_string(done + 1));
            if (DGifGetLine(gif, line.data(), int(frameWidth)) == GIF_ERROR)
                return GifFail(gif->Error, "in row " + std::to_string(done + 1) + " of " +
                                               std::to_string(frameHeight));
            // Counts rows in the order they are stored, which is what the messages report; the
            // place in the picture comes from `row`.
            ++done;
            const uint32_t y = top + row;
            uint8_t* rgb = out.Row(y) + size_t(left) * 3;
            uint8_t* alpha = withAlpha ? out.AlphaRow(y) + left : nullptr;
            for (uint32_t x = 0; x < frameWidth; ++x) {
                // Alpha is set before the colour map test, so an index past the map stays opaque
                // and shows the black left by the clearing above. Without a transparent colour the
                // comparison fails for each index, since that constant is negative.
                const int index = line[x];
                if (alpha)
                    alpha[x] = index == transparent ? 0 : 255;
                // An index past the colour map shows black.
                if (index >= colours->ColorCount)
                    continue;
                const GifColorType& c = colours->Colors[index];
                rgb[size_t(x) * 3] = c.Red;
                rgb[size_t(x) * 3 + 1] = c.Green;
                rgb[size_t(x) * 3 + 2] = c.Blue;
            }
        }
    }
    return Status::Ok();
}

}  // namespace

namespace {

// GIF stores widths and heights in 16 bits.
constexpr uint32_t kMaxGifSide = 65535;

// The picture's colours as palette indices: exact when it has at most 256 (the transparent
// colour counted as one), else none (`indices` empty).
void ExactPalette(const Image& image, std::vector<GifColorType>& palette, int& transparent,
                  std::vector<uint8_t>& indices)
{
    palette.clear();
    transparent = -1;
    try {
        // Running out of memory here is treated like having too many colours: the empty `indices`
        // sends EncodeGif on to QuantisedPalette, which reports its own failure.
        indices.assign(size_t(image.Width()) * image.Height(), 0);
    } catch (const std::bad_alloc&) {
        indices.clear();
        return;
    }
    // The last colour found, then a small open-addressing table of the colours so far.
    std::vector<int32_t> table(1024, -1);  // colour + 1 -> index, keyed by a hash
    // A key counts only where `table` holds an index at the same slot. With at most 256 colours in
    // 1024 slots there is always a free one, so the search below ends.
    std::vector<uint32_t> keys(1024, 0);
    for (uint32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.Row(y);
        const uint8_t* alpha = image.HasAlpha() ? image.AlphaRow(y) : nullptr;
        uint8_t* dst = indices.data() + size_t(y) * image.Width();
        for (uint32_t x = 0; x < image.Width(); ++x) {
            // GIF has no partial transparency: alpha below the threshold becomes fully clear, the
            // rest fully opaque. All clear pixels share one entry, whatever colour they had.
            if (alpha && alpha[x] < kGifClearBelow) {
                if (transparent < 0) {
                    if (palette.size() == 256) {
                        indices.clear();
                        return;
                    }
                    transparent = int(palette.size());
                    // The entry is left out of the hash table on purpose: an opaque black pixel
                    // must get an entry of its own, or it would turn transparent.
                    palette.push_back({0, 0, 0});
                }
                dst[x] = uint8_t(transparent);
                continue;
            }
            const uint8_t* p = row + size_t(x) * 3;
            const uint32_t key = (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) + 1;
            // The multiplication wraps at 32 bits and the top 10 bits give a slot from 0 to 1023.
            // Black has key 1 and starts at 2654435761 >> 22 = 632. When another colour holds the
            // slot, the search moves on by one and wraps at the end.
            size_t slot = (key * 2654435761u) >> 22;  // 10 bits
            while (table[slot] >= 0 && keys[slot] != key)
                slot = (slot + 1) & 1023;
            if (table[slot] < 0) {
                // The transparent entry takes up room as well, so with one present the 256th
                // opaque colour gives up.
                if (palette.size() == 256) {
                    indices.clear();
                    return;
                }
                table[slot] = int32_t(palette.size());
                keys[slot] = key;
                palette.push_back({p[0], p[1], p[2]});
            }
            dst[x] = uint8_t(table[slot]);
        }
    }
}

// The palette and indices libimagequant makes of the picture: up to 256 colours, dithered.
Status QuantisedPalette(const Image& image, const EncodeOptions& opt,
                        std::vector<GifColorType>& palette, int& transparent,
                        std::vector<uint8_t>& indices)
{
    const size_t pixels = size_t(image.Width()) * image.Height();
    std::vector<uint8_t> rgba;
    try {
        rgba.resize(pixels * 4);
        indices.resize(pixels);
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory, "gif: no memory for the palette's work");
    }
    for (uint32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.Row(y);
        const uint8_t* alpha = image.HasAlpha() ? image.AlphaRow(y) : nullptr;
        uint8_t* dst = rgba.data() + size_t(y) * image.Width() * 4;
        for (uint32_t x = 0; x < image.Width(); ++x, dst += 4) {
            // Alpha is cut to 0 or 255 before the palette is made, by the threshold ExactPalette
            // uses, and clear pixels lose their colour so that they do not use up palette entries.
            const bool clear = alpha && alpha[x] < kGifClearBelow;
            dst[0] = clear ? 0 : row[3 * x];
            dst[1] = clear ? 0 : row[3 * x + 1];
            dst[2] = clear ? 0 : row[3 * x + 2];
            dst[3] = clear ? 0 : 255;
        }
    }
    // Asked before the quantiser starts, as its work below is not interrupted by this flag.
    if (opt.cancel && opt.cancel->load())
        return Status::Fail(ErrorCode::Cancelled, "gif: cancelled");
    std::unique_ptr<liq_attr, LiqAttrFree> attr = NewPaletteMaker();
    if (!attr)
        return Status::Fail(ErrorCode::Library, "gif: the palette maker cannot start");
    // libimagequant reads from `rgba` without copying it, so the buffer has to outlive the image.
    // It is declared earlier and therefore destroyed later.
    liq_image* made =
        liq_image_create_rgba(attr.get(), rgba.data(), int(image.Width()), int(image.Height()), 0);
    std::unique_ptr<liq_image, LiqImageFree> liqImage(made);
    liq_result* quantised = nullptr;
    // A failed creation is caught here too, as the pointer is tested before use.
    if (!liqImage || liq_image_quantize(liqImage.get(), attr.get(), &quantised) != LIQ_OK)
        return Status::Fail(ErrorCode::Library, "gif: no palette could be made");
    std::unique_ptr<liq_result, LiqResultFree> result(quantised);
    // Dithering is applied while the pixels are mapped, so the level must be set first.
    liq_set_dithering_level(result.get(), 1.0f);
    if (liq_write_remapped_image(result.get(), liqImage.get(), indices.data(), indices.size()) !=
        LIQ_OK)
        return Status::Fail(ErrorCode::Library, "gif: the picture could not be mapped");
    // Fetched after the mapping, because libimagequant may still refine the palette during it. The
    // memory belongs to `result`.
    const liq_palette* colours = liq_get_palette(result.get());
    palette.clear();
    transparent = -1;
    for (unsigned i = 0; i < colours->count; ++i) {
        const liq_color& c = colours->entries[i];
        // A GIF image can name one transparent index, so the first clear entry is taken. Every
        // entry is still appended, to keep the indices in step with the palette.
        if (c.a < kGifClearBelow && transparent < 0)
            transparent = int(i);
        palette.push_back({c.r, c.g, c.b});
    }
    return Status::Ok();
}

}  // namespace

Status CheckGifSize(uint32_t width, uint32_t height)
{
    return CheckSides("gif", width, height, kMaxGifSide);
}

Status EncodeGif(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (Status s = CheckGifSize(image.Width(), image.Height()); !s)
        return s;
    std::vector<GifColorType> palette;
    std::vector<uint8_t> indices;
    int transparent = -1;
    ExactPalette(image, palette, transparent, indices);
    // Empty indices are the sign that ExactPalette gave up; the palette it had begun is cleared by
    // QuantisedPalette.
    if (indices.empty())
        if (Status s = QuantisedPalette(image, opt, palette, transparent, indices); !s)
            return s;
    // A colour map holds a power of two colours, at least two.
    int bits = 1;
    // Five colours need 3 bits and a map of 8; a single colour still gets 1 bit and a map of 2;
    // 256 colours need 8 bits.
    while ((1 << bits) < int(palette.size()))
        ++bits;
    // Padded with black before the map is made, since GifMakeMapObject copies 1 << bits entries
    // from the array. No pixel refers to the padding.
    palette.resize(size_t(1) << bits, GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(1 << bits, palette.data()), GifFreeMapObject);
    if (!map)
        return Status::Fail(ErrorCode::OutOfMemory, "gif: no memory for the colour map");

    int error = 0;
    std::unique_ptr<GifFileType, GifWriterCloser> gif(EGifOpen(&out, WriteGifData, &error));
    if (!gif)
        return Status::Fail(ErrorCode::Library, "gif: the encoder cannot start");
    EGifSetGifVersion(gif.get(), true);  // GIF89a: the transparent colour needs it
    const auto failed = [&](const char* where) { return GifWriteFail(out, where); };
    if (EGifPutScreenDesc(gif.get(), int(image.Width()), int(image.Height()), bits, 0, map.get()) ==
        GIF_ERROR)
        return failed("the screen");
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    if (transparent >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) ==
            GIF_ERROR)
            return failed("the transparent colour");
    }
    // No local map is given, so the indices refer to the screen's map. The image is not
    // interlaced, and the rows below go out from top to bottom.
    if (EGifPutImageDesc(gif.get(), 0, 0, int(image.Width()), int(image.Height()), false,
                         nullptr) == GIF_ERROR)
        return failed("the image");
    for (uint32_t y = 0; y < image.Height(); ++y) {
        if (opt.cancel && opt.cancel->load())
            return Status::Fail(ErrorCode::Cancelled, "gif: cancelled");
        if (EGifPutLine(gif.get(), indices.data() + size_t(y) * image.Width(),
                        int(image.Width())) == GIF_ERROR)
            return failed("the pixels");
    }
    // EGifCloseFile frees the handle itself, so ownership is given up first to avoid a second
    // close. It also writes the end marker, which is why its result is checked; the early returns
    // above leave closing to the deleter.
    GifFileType* done = gif.release();
    if (EGifCloseFile(done, &error) == GIF_ERROR)
        return failed("the end of the file");
    // Bytes may still wait in the writer, so success is reported only after they have gone out.
    if (!out.Flush())
        return failed("the file");
    return Status::Ok();
}

Status DecodeGif(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("gif", out, [&] { return DecodeGifUnguarded(in, opt, out); });
}

}  // namespace imaging
