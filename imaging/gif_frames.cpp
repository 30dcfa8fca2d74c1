// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of a GIF through giflib: read one after the other (a first pass over the blocks
// sizes the canvas and counts them without decompressing anything), composed on the canvas;
// and written as one palette with each frame's changed rectangle.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "imaging/animation.h"
#include "imaging/byte_reader.h"
#include "imaging/codec_support.h"
#include "imaging/gif_support.h"
#include "imaging/limits.h"
#include "imaging/palette_maker.h"

namespace imaging {

namespace {

// One image of the file as its blocks describe it.
struct FrameRecord {
    // Signed 64-bit, so that left + width cannot overflow and a position less the canvas origin
    // may go below zero.
    int64_t left = 0, top = 0;
    uint32_t width = 0, height = 0;
    bool interlaced = false;
    // A palette index, or giflib's -1, which equals no pixel index, so a frame without
    // transparency needs no test of its own.
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    // Milliseconds; the file counts in hundredths of a second.
    uint32_t delayMs = 0;
};

// What the first pass learns: the screen, the frames and the loop count.
struct GifLayout {
    // Zero in either side means that the file names no usable screen, and LayOut then takes the
    // box around the frames.
    uint32_t screenWidth = 0, screenHeight = 0;
    // The canvas in screen coordinates: the screen, or the box around the frames.
    int64_t canvasLeft = 0, canvasTop = 0;
    uint32_t canvasWidth = 0, canvasHeight = 0;
    // Plays in all, not repeats: 0 is forever, and 1 stands when the file has no loop extension.
    uint32_t loopCount = 1;
    size_t frames = 0;  // counted, not kept: a file of tiny frames must not cost more
};

// Reads an extension: a graphic control block for the next image, or the loop count.
Status ReadExtension(GifFileType* gif, FrameRecord& next, uint32_t& loopCount)
{
    int code = 0;
    GifByteType* block = nullptr;
    // giflib hands back a block with its length in byte 0 and the data after it, or null when the
    // extension has none.
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return GifFail(gif->Error, "in an extension block");
    // The length is checked before the bytes are used. DGifExtensionToGCB takes exactly 4 bytes,
    // so a longer block leaves `next` as it was.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            next.transparent = control.TransparentColor;
            next.disposal = control.DisposalMode;
            // A DelayTime of 7 becomes 70 ms.
            next.delayMs = uint32_t(std::max(control.DelayTime, 0)) * 10;
        }
    }
    // Decided now, since the loop below overwrites `block` with the sub-blocks that follow the
    // name.
    const bool loop = code == APPLICATION_EXT_FUNC_CODE && block && block[0] >= 11 &&
                      std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
    // Reads on until giflib gives null, also for extensions that are of no interest: the next
    // record can only be found once the whole extension has been consumed.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return GifFail(gif->Error, "in an extension block");
        if (loop && block && block[0] >= 3 && block[1] == 1) {
            // The repeats after the first play; 0 is forever.
            const uint32_t repeats = uint32_t(block[2]) | uint32_t(block[3]) << 8;
            // The bytes 1, 4, 0 mean 4 repeats and so 5 plays. The largest value, 65535, gives
            // 65536, which still fits.
            loopCount = repeats == 0 ? 0 : repeats + 1;
        }
    }
    return Status::Ok();
}

// Steps over the compressed data of the present image, one sub-block at a time, without running
// the decompressor. It must reach the end marker, or WalkGif would look for its next record inside
// the pixel data.
Status SkipPixels(GifFileType* gif, size_t number)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return GifFail(gif->Error, "in frame " + std::to_string(number));
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return GifFail(gif->Error, "in frame " + std::to_string(number));
    return Status::Ok();
}

// Walks the file's blocks. With `each`, every image is handed to it to read its pixels (which
// it must); without, the pixels are skipped undecoded.
template <typename Each>
Status WalkGif(const uint8_t* data, size_t size, GifLayout& layout, Each&& each)
{
    // Told apart here, so that an empty input is reported as truncated and not as a bad header.
    if (size == 0)
        return Status::Fail(ErrorCode::Truncated, "gif: the file is empty");
    // giflib keeps a pointer to this reader for as long as the file is open, so it is declared
    // before `file` and thereby destroyed after it.
    ByteReader in(data, size);
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> file(DGifOpen(&in, ReadGifData, &error));
    if (!file)
        return GifFail(error, "in the header");
    GifFileType* gif = file.get();
    // Set before any image is handed out, because the callback of LayOut reads the screen size
    // from this same layout.
    layout.screenWidth = uint32_t(std::max(gif->SWidth, 0));
    layout.screenHeight = uint32_t(std::max(gif->SHeight, 0));
    // Collects what comes before an image: an extension fills in transparency, disposal and delay,
    // the descriptor fills in the rest, and the record starts afresh after the image.
    FrameRecord next;
    size_t number = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        // Only a read that runs out here, between blocks, can end the walk quietly. Data that
        // stops inside an extension, a descriptor or pixels is an error, even after whole frames.
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            // A file cut after some whole frames still shows those.
            if (number > 0 && gif->Error == D_GIF_ERR_READ_FAILED)
                break;
            return GifFail(gif->Error, "after frame " + std::to_string(number));
        }
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            // Of several control blocks before one image the last one counts, as each overwrites
            // the fields in `next`.
            if (Status s = ReadExtension(gif, next, layout.loopCount); !s)
                return s;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return Status::Fail(ErrorCode::Corrupt,
                                "gif: unknown block after frame " + std::to_string(number));
        // Also reads the image's own colour map, if it has one, which ReadPixels later finds in
        // gif->Image.
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return GifFail(gif->Error, "in the descriptor of frame " + std::to_string(number + 1));
        // Raised before the checks, so frames are numbered from 1 in messages and in the callback.
        ++number;
        const GifImageDesc& desc = gif->Image;
        // Later code relies on sides of at least 1, for example when a row buffer is made from the
        // width.
        if (desc.Width <= 0 || desc.Height <= 0)
            return Status::Fail(ErrorCode::Corrupt,
                                "gif: frame " + std::to_string(number) + " has no pixels");
        next.left = desc.Left;
        next.top = desc.Top;
        next.width = uint32_t(desc.Width);
        next.height = uint32_t(desc.Height);
        next.interlaced = desc.Interlace;
        // The callback has to consume the pixel data to its end, through SkipPixels or by reading
        // all rows; the loop goes on at whatever byte it leaves behind.
        if (Status s = each(gif, next, number); !s)
            return s;
        // giflib keeps a record of every image read; only the present one is needed.
        if (gif->ImageCount > 1) {
            // Frees the whole array, so pointer and count are reset together: giflib appends at
            // ImageCount and would otherwise write into freed memory. The count goes 1, 2, 0, 1,
            // 2, 0, so no more than two records are held at a time.
            GifFreeSavedImages(gif);
            gif->SavedImages = nullptr;
            gif->ImageCount = 0;
        }
        layout.frames = number;
        // A control block holds for one image only; without this a frame lacking its own would
        // inherit the delay and transparency of the one before.
        next = FrameRecord();
    }
    // Reached by a file that ends properly but has no image; a file cut before its first image
    // fails in the loop above.
    if (number == 0)
        return Status::Fail(ErrorCode::Corrupt, "gif: the file holds no image");
    return Status::Ok();
}

// The first pass: frames, screen and canvas, no pixels.
Status LayOut(const uint8_t* data, size_t size, GifLayout& layout)
{
    // A screen without a size is the box around the frames; a frame past the screen is cut.
    int64_t right = 0, bottom = 0, left = INT64_MAX, top = INT64_MAX;
    // The lambda grows one box around the visible parts of the frames. The starting values are
    // inside out, so the first visible frame sets all four edges.
    if (Status s = WalkGif(data, size, layout,
                           [&](GifFileType* gif, const FrameRecord& f, size_t number) {
                               const bool noScreen =
                                   layout.screenWidth == 0 || layout.screenHeight == 0;
                               const int64_t x0 = f.left, y0 = f.top;
                               // The right and bottom edges are exclusive: left 10 and width 5
                               // give 15.
                               int64_t x1 = f.left + f.width, y1 = f.top + f.height;
                               if (!noScreen) {
                                   x1 = std::min<int64_t>(x1, layout.screenWidth);
                                   y1 = std::min<int64_t>(y1, layout.screenHeight);
                               }
                               // A frame wholly past the screen adds nothing to the box but is
                               // still counted. On a screen 100 wide, a frame at 120 with width 10
                               // has its end cut to 100, and 120 < 100 fails.
                               if (x0 < x1 && y0 < y1) {
                                   left = std::min(left, x0);
                                   top = std::min(top, y0);
                                   right = std::max(right, x1);
                                   bottom = std::max(bottom, y1);
                               }
                               return SkipPixels(gif, number);
                           });
        !s)
        return s;
    const bool noScreen = layout.screenWidth == 0 || layout.screenHeight == 0;
    // The edges are still inside out when no frame had a visible part.
    if (left >= right || top >= bottom)
        return Status::Fail(ErrorCode::Corrupt, "gif: no frame lies on the screen");
    const uint64_t boxWidth = uint64_t(right - left), boxHeight = uint64_t(bottom - top);
    // The canvas becomes the box if there is no screen or KeepsCanvas turns the screen down for
    // this box. A box from (10, 20) to (110, 70) gives a canvas of 100 x 50 with its origin at
    // (10, 20), and decoding subtracts that origin from each frame's position.
    if (noScreen || !KeepsCanvas(layout.screenWidth, layout.screenHeight, boxWidth, boxHeight)) {
        layout.canvasLeft = left;
        layout.canvasTop = top;
        layout.canvasWidth = uint32_t(boxWidth);
        layout.canvasHeight = uint32_t(boxHeight);
    } else {
        // The origin stays at its default of (0, 0), so frame positions are canvas positions
        // already.
        layout.canvasWidth = layout.screenWidth;
        layout.canvasHeight = layout.screenHeight;
    }
    return Status::Ok();
}

// Modes other than the two tested, among them unspecified, "do not dispose" and undefined values,
// leave the frame in place.
FrameComposer::Disposal DisposalOf(int mode)
{
    if (mode == DISPOSE_BACKGROUND)
        return FrameComposer::Disposal::Background;
    if (mode == DISPOSE_PREVIOUS)
        return FrameComposer::Disposal::Previous;
    return FrameComposer::Disposal::None;
}

// Reads the rows of the present image into `rgba` (the part of the frame on the canvas:
// `width` x `height` from column `skipX`, row `skipY` of the frame).
Status ReadPixels(GifFileType* gif, const FrameRecord& frame, size_t number, uint32_t skipX,
                  uint32_t skipY, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba,
                  const DecodeOptions& opt)
{
    // The image's own map goes before the one shared by the file.
    const ColorMapObject* colours = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0)
        return Status::Fail(ErrorCode::Corrupt,
                            "gif: frame " + std::to_string(number) + " has no colour map");
    // As wide as the frame and not the cut part, since giflib delivers whole rows.
    std::vector<GifPixelType> line(frame.width);
    // Zeroed for each frame: pixels skipped below as transparent keep 0, 0, 0, 0, and nothing of
    // the frame before shows through the reused buffer.
    rgba.assign(size_t(width) * height * 4, 0);
    // An interlaced image stores its rows in four passes. `row` is the place in the finished
    // picture, so each line lands where it belongs whatever the order of arrival.
    const int passes = frame.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = frame.interlaced ? kGifPassStart[pass] : 0;
        const uint32_t step = frame.interlaced ? kGifPassStep[pass] : 1;
        for (uint32_t row = start; row < frame.height; row += step) {
            // Rows off the canvas are read too. The compressed stream can only be taken in order,
            // and it must be used up before WalkGif reads the next record; this holds even when
            // `width` or `height` is 0.
            if (DGifGetLine(gif, line.data(), int(frame.width)) == GIF_ERROR)
                return GifFail(gif->Error, "in frame " + std::to_string(number));
            // With skipY 2 and height 5, rows 2 to 6 are kept, and row 2 becomes row 0 of `rgba`.
            if (row < skipY || row >= skipY + height)
                continue;
            uint8_t* dst = rgba.data() + size_t(row - skipY) * width * 4;
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                const int index = line[skipX + x];
                if (index == frame.transparent)
                    continue;
                // Set before the range check, so that an index past the map comes out opaque.
                dst[3] = 255;
                if (index >= colours->ColorCount)
                    continue;  // an index past the colour map shows black
                const GifColorType& c = colours->Colors[index];
                dst[0] = c.Red;
                dst[1] = c.Green;
                dst[2] = c.Blue;
            }
        }
        // Asked once per pass: a plain image is asked once, after its last row, an interlaced one
        // four times.
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "gif: decoding given up");
    }
    return Status::Ok();
}

// Walks the file twice. The first walk fixes canvas and frame count, so sizes can be refused
// before memory is taken for them; the second decodes each frame and composes it. An error may
// leave `out` half filled, which DecodeGifFrames clears.
Status DecodeGifFramesUnguarded(const uint8_t* data, size_t size, const DecodeOptions& opt,
                                Animation& out)
{
    GifLayout layout;
    if (Status s = LayOut(data, size, layout); !s)
        return s;
    // Must come before the reserve and the composer below, whose sizes come from the file.
    if (Status s = CheckAnimationSize("gif", layout.canvasWidth, layout.canvasHeight, layout.frames,
                                      opt.maxPixels);
        !s)
        return s;
    out.width = layout.canvasWidth;
    out.height = layout.canvasHeight;
    out.loopCount = layout.loopCount;
    out.frames.reserve(layout.frames);
    FrameComposer composer(out.width, out.height);
    std::vector<uint8_t> rgba;
    // The second walk fills a layout of its own, so that `layout`, which the callback reads, keeps
    // the values that were checked.
    GifLayout again;
    return WalkGif(data, size, again, [&](GifFileType* gif, const FrameRecord& read, size_t n) {
        // Keeps the second walk within the frame count that passed the size check.
        if (n > layout.frames)
            return Status::Fail(ErrorCode::Corrupt, "gif: the frames changed between readings");
        FrameRecord frame = read;
        if (frame.transparent >= 256)
            frame.transparent = NO_TRANSPARENT_COLOR;
        // The frame in canvas coordinates, cut to the canvas (and to the screen).
        const int64_t x = frame.left - layout.canvasLeft, y = frame.top - layout.canvasTop;
        // Example: canvas origin 10, canvas width 60, frame at 30 with width 50. Then x is 20, x0
        // is 20, x1 is min(70, 60) = 60, and 40 columns are drawn from column 0 of the frame. Were
        // x -5, x0 would be 0 and the first 5 columns skipped.
        const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
        const int64_t x1 = std::min<int64_t>(x + frame.width, out.width);
        const int64_t y1 = std::min<int64_t>(y + frame.height, out.height);
        // Tested before the cast, as a negative difference would become a huge unsigned size. A
        // frame off the canvas gets 0, yet is still read and added, so its delay is kept.
        const uint32_t w = x1 > x0 ? uint32_t(x1 - x0) : 0, h = y1 > y0 ? uint32_t(y1 - y0) : 0;
        if (Status s =
                ReadPixels(gif, frame, n, uint32_t(x0 - x), uint32_t(y0 - y), w, h, rgba, opt);
            !s)
            return s;
        AnimationFrame made;
        made.delayMs = frame.delayMs;
        // The rows are packed, `w` pixels of 4 bytes. Frames have to go in file order, as what a
        // frame shows depends on those before it and their disposal.
        if (Status s = composer.Draw(rgba.data(), size_t(w) * 4, x0, y0, w, h, true,
                                     DisposalOf(frame.disposal), opt.maxPixels, made.image);
            !s)
            return s;
        out.frames.push_back(std::move(made));
        return Status::Ok();
    });
}

// Drops the alpha planes of an animation whose frames are all opaque.
void DropOpaqueAlpha(Animation& animation)
{
    // A single transparent pixel in one frame keeps the alpha planes of all, so the frames do not
    // differ in layout.
    for (const AnimationFrame& frame : animation.frames)
        if (frame.image.HasTransparency())
            return;
    for (AnimationFrame& frame : animation.frames)
        frame.image.DropAlpha();
}

}  // namespace

// Fills `info` from the first pass alone, so damage inside the compressed pixels goes unnoticed
// here. On failure `info` is left untouched.
Status ProbeGifFrames(const uint8_t* data, size_t size, AnimationInfo& info)
{
    try {
        GifLayout layout;
        if (Status s = LayOut(data, size, layout); !s)
            return s;
        info.width = layout.canvasWidth;
        info.height = layout.canvasHeight;
        info.frames = layout.frames;
        return Status::Ok();
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory, "gif: out of memory while reading the frames");
    }
}

// Leaves `out` either complete or empty: it is reset at the start and again after an error.
Status DecodeGifFrames(const uint8_t* data, size_t size, const DecodeOptions& opt, Animation& out)
{
    out = Animation();
    // Declared outside the try block, so that a failure status and an exhausted memory go through
    // the same cleanup below.
    Status s;
    try {
        s = DecodeGifFramesUnguarded(data, size, opt, out);
    } catch (const std::bad_alloc&) {
        s = Status::Fail(ErrorCode::OutOfMemory, "gif: out of memory while decoding");
    }
    if (!s)
        out = Animation();
    else
        DropOpaqueAlpha(out);
    return s;
}

// ---- writing ----

namespace {

// A GIF pixel is either opaque or transparent, so this one threshold decides for all of the
// writing code; an image without an alpha plane has no clear pixel.
bool Clear(const Image& image, uint32_t x, uint32_t y)
{
    return image.HasAlpha() && image.AlphaRow(y)[x] < kGifClearBelow;
}

// The pixels of frames `first` to `last` as indices into one palette of at most `most` colours
// (255 or 256), exactly; false when they have more. The transparent index is the palette's size:
// a palette of 256 colours leaves none, and fails for frames with a transparent pixel.
bool ExactIndices(const Animation& animation, size_t first, size_t last, size_t most,
                  std::vector<GifColorType>& palette, std::vector<std::vector<uint8_t>>& indices)
{
    // An open-addressed hash table from colour to palette index. With at most 256 colours it is
    // never more than a quarter full, so a probe always meets a free slot and ends.
    constexpr size_t kSlots = 1024;
    std::vector<int32_t> table(kSlots, -1);
    std::vector<uint32_t> keys(kSlots, 0);
    palette.clear();
    // Sized for all frames even when only one is asked for, so that calls made frame by frame
    // build up one result and keep the earlier entries.
    indices.resize(animation.frames.size());
    for (size_t f = first; f < last; ++f) {
        const Image& image = animation.frames[f].image;
        indices[f].resize(size_t(image.Width()) * image.Height());
        uint8_t* dst = indices[f].data();
        uint32_t lastKey = 0;
        uint8_t lastIndex = 0;
        for (uint32_t y = 0; y < image.Height(); ++y) {
            const uint8_t* p = image.Row(y);
            for (uint32_t x = 0; x < image.Width(); ++x, p += 3, ++dst) {
                if (Clear(image, x, y)) {
                    *dst = 0;  // made the transparent index below
                    continue;
                }
                // The 1 added keeps 0 free to mean "no colour yet" in lastKey: black has key 1,
                // white 0x1000000.
                const uint32_t key = (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) + 1;
                // Runs of one colour skip the table.
                if (key == lastKey) {
                    *dst = lastIndex;
                    continue;
                }
                // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023.
                // Black, key 1, starts at slot 632.
                size_t slot = (key * 2654435761u) >> 22;
                while (table[slot] >= 0 && keys[slot] != key)
                    slot = (slot + 1) & (kSlots - 1);
                if (table[slot] < 0) {
                    // Tested before a new colour is added, so exactly `most` colours still pass.
                    // The half-filled palette and indices left behind are overwritten by the next
                    // attempt.
                    if (palette.size() == most)
                        return false;
                    table[slot] = int32_t(palette.size());
                    keys[slot] = key;
                    palette.push_back({p[0], p[1], p[2]});
                }
                lastKey = key;
                lastIndex = uint8_t(table[slot]);
                *dst = lastIndex;
            }
        }
    }
    // A second pass, because the transparent index is known only once all colours are counted: 10
    // colours take 0 to 9 and clear pixels get 10.
    for (size_t f = first; f < last; ++f) {
        const Image& image = animation.frames[f].image;
        if (!image.HasAlpha())
            continue;
        for (uint32_t y = 0; y < image.Height(); ++y)
            for (uint32_t x = 0; x < image.Width(); ++x)
                if (Clear(image, x, y)) {
                    // Index 256 would not fit in a byte. This can only happen with a `most` of
                    // 256.
                    if (palette.size() == 256)
                        return false;
                    indices[f][size_t(y) * image.Width() + x] = uint8_t(palette.size());
                }
    }
    return true;
}

// Clear pixels become 0, 0, 0, 0, so the colours hidden beneath them take no part in the palette;
// the others become fully opaque.
void ToRgba(const Image& image, std::vector<uint8_t>& rgba)
{
    rgba.resize(size_t(image.Width()) * image.Height() * 4);
    uint8_t* dst = rgba.data();
    for (uint32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x, dst += 4) {
            const bool clear = Clear(image, x, y);
            dst[0] = clear ? 0 : row[3 * x];
            dst[1] = clear ? 0 : row[3 * x + 1];
            dst[2] = clear ? 0 : row[3 * x + 2];
            dst[3] = clear ? 0 : 255;
        }
    }
}

// libimagequant's palette of 255 colours made of every frame's colours, each frame mapped to
// it with full dithering; the transparent index is the palette's size.
Status QuantisedIndices(const Animation& animation, const EncodeOptions& opt,
                        std::vector<GifColorType>& palette,
                        std::vector<std::vector<uint8_t>>& indices)
{
    std::unique_ptr<liq_attr, LiqAttrFree> attr = NewPaletteMaker();
    if (!attr)
        return Status::Fail(ErrorCode::Library, "gif: the palette maker cannot start");
    // One short of 256, to leave an index for transparency.
    liq_set_max_colors(attr.get(), 255);
    std::unique_ptr<liq_histogram, LiqHistogramFree> histogram(liq_histogram_create(attr.get()));
    if (!histogram)
        return Status::Fail(ErrorCode::Library, "gif: the palette maker cannot start");
    // One buffer for all frames. A liq_image refers to these pixels without copying them, so each
    // is destroyed at the end of its round, before the buffer is filled again.
    std::vector<uint8_t> rgba;
    // Holds for each frame, as the caller has checked that they are all of this size.
    const int width = int(animation.width), height = int(animation.height);
    for (const AnimationFrame& frame : animation.frames) {
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "gif: cancelled");
        ToRgba(frame.image, rgba);
        std::unique_ptr<liq_image, LiqImageFree> image(
            liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
        // Only gathers the colours; the palette is made once, after the last frame, so that it
        // serves them all.
        if (!image || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK)
            return Status::Fail(ErrorCode::Library, "gif: no palette could be made");
    }
    liq_result* made = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &made) != LIQ_OK)
        return Status::Fail(ErrorCode::Library, "gif: no palette could be made");
    std::unique_ptr<liq_result, LiqResultFree> result(made);
    // Has to be set before the frames are mapped, as it acts on the mapping.
    liq_set_dithering_level(result.get(), 1.0f);
    // Owned by `result`, so the colours are copied out.
    const liq_palette* colours = liq_get_palette(result.get());
    palette.clear();
    for (unsigned i = 0; i < colours->count && i < 255; ++i)
        palette.push_back({colours->entries[i].r, colours->entries[i].g, colours->entries[i].b});
    const uint8_t clear = uint8_t(palette.size());
    // Throws away what the exact attempts left.
    indices.assign(animation.frames.size(), {});
    for (size_t f = 0; f < animation.frames.size(); ++f) {
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "gif: cancelled");
        const Image& frame = animation.frames[f].image;
        ToRgba(frame, rgba);
        std::unique_ptr<liq_image, LiqImageFree> image(
            liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
        indices[f].resize(size_t(width) * height);
        if (!image || liq_write_remapped_image(result.get(), image.get(), indices[f].data(),
                                               indices[f].size()) != LIQ_OK)
            return Status::Fail(ErrorCode::Library, "gif: a frame could not be mapped");
        // `rgba` still holds this very frame, so its alpha tells which pixels are clear, and those
        // get the transparent index whatever they were mapped to. An opaque pixel with an index at
        // or past `clear` gets 0, as it would otherwise vanish.
        for (size_t p = 0; p < indices[f].size(); ++p)
            if (rgba[p * 4 + 3] == 0 || indices[f][p] >= clear)
                indices[f][p] = rgba[p * 4 + 3] == 0 ? clear : 0;
    }
    return Status::Ok();
}

// Chooses the palettes, builds the colour maps, writes screen and loop count, then writes each
// frame as the difference from what the screen shows. Pixels are compared as colours, since with a
// map per frame the same index can mean different colours.
Status EncodeGifFramesUnguarded(const Animation& animation, const EncodeOptions& opt,
                                ByteWriter& out)
{
    const uint32_t width = animation.width, height = animation.height;
    if (animation.frames.empty())
        return Status::Fail(ErrorCode::Corrupt, "gif: an animation without frames");
    // GIF stores sides in 16 bits.
    if (Status s = CheckSides("gif", width, height, 65535); !s)
        return s;
    // The loops below walk all frames with one width and one pixel count.
    for (const AnimationFrame& frame : animation.frames)
        if (frame.image.Width() != width || frame.image.Height() != height)
            return Status::Fail(ErrorCode::Corrupt, "gif: the frames differ in size");
    // One palette for all frames: their colours exactly, or else each frame's own colours
    // exactly in a colour map of its own, or else one palette made for all of them.
    std::vector<std::vector<GifColorType>> palettes(1);
    std::vector<std::vector<uint8_t>> indices;
    // At most 255 colours here, so a shared map always has room for the transparent index.
    if (!ExactIndices(animation, 0, animation.frames.size(), 255, palettes[0], indices)) {
        palettes.resize(animation.frames.size());
        bool exact = true;
        // 256 is allowed per frame: a frame with no clear pixel may use the full map. The first
        // frame that does not fit ends the attempt.
        for (size_t f = 0; f < animation.frames.size() && exact; ++f)
            exact = ExactIndices(animation, f, f + 1, 256, palettes[f], indices);
        if (!exact) {
            // Back to one palette, which also makes `local` false below.
            palettes.resize(1);
            if (Status s = QuantisedIndices(animation, opt, palettes[0], indices); !s)
                return s;
        }
    }
    // Each map: its colours, then the transparent one, to a power of two of at least two.
    std::vector<int> clears;
    std::vector<std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)>> maps;
    // Example: 5 colours make the transparent index 5, a sixth entry is added, and the map is
    // padded to 8. With 255 colours the index is 255 and the map has 256 entries. Frames that are
    // wholly clear have no colours, so the index is 0 and the map has 2 entries.
    for (std::vector<GifColorType>& palette : palettes) {
        // A frame of 256 colours has no transparent pixel, and none to spare.
        clears.push_back(palette.size() < 256 ? int(palette.size()) : NO_TRANSPARENT_COLOR);
        if (palette.size() < 256)
            palette.push_back({0, 0, 0});
        int bits = 1;
        while ((1 << bits) < int(palette.size()))
            ++bits;
        // The padded palette is also read by the `colours` lambda below, which looks up an entry
        // even for the transparent index.
        palette.resize(size_t(1) << bits, GifColorType{0, 0, 0});
        // giflib copies the colours and refuses a count that is not a power of two.
        maps.emplace_back(GifMakeMapObject(1 << bits, palette.data()), GifFreeMapObject);
        if (!maps.back())
            return Status::Fail(ErrorCode::OutOfMemory, "gif: no memory for the colour map");
    }
    // An animation of one frame has one map on either path, so even 256 colours go into the shared
    // map then.
    const bool local = maps.size() > 1;

    int error = 0;
    std::unique_ptr<GifFileType, GifWriterCloser> gif(EGifOpen(&out, WriteGifData, &error));
    if (!gif)
        return Status::Fail(ErrorCode::Library, "gif: the encoder cannot start");
    // The extensions need GIF89. This has to come before the screen, with which the signature is
    // written.
    EGifSetGifVersion(gif.get(), true);
    const auto failed = [&](const std::string& where) { return GifWriteFail(out, where); };
    if (EGifPutScreenDesc(gif.get(), int(width), int(height), maps[0]->BitsPerPixel, 0,
                          local ? nullptr : maps[0].get()) == GIF_ERROR)
        return failed("the screen");
    // One play is what a file without this extension means, so nothing is written for it.
    if (animation.loopCount != 1) {
        const uint32_t repeats =
            animation.loopCount == 0 ? 0 : std::min<uint32_t>(animation.loopCount - 1, 65535);
        // The counterpart of ReadExtension, low byte first: 300 plays are 299 repeats, written as
        // 1, 43, 1.
        const GifByteType loop[3] = {1, GifByteType(repeats & 0xff), GifByteType(repeats >> 8)};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 3, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return failed("the loop count");
    }

    // What the screen shows before each frame, as colours (kClearKey where transparent); every
    // frame leaves the screen showing itself.
    constexpr uint32_t kClearKey = 0xff000000;
    const size_t pixels = size_t(width) * height;
    // Turns a frame's indices into comparable colours. Opaque ones have a top byte of 0, so none
    // can equal kClearKey.
    const auto colours = [&](size_t f, std::vector<uint32_t>& keys) {
        const std::vector<GifColorType>& palette = palettes[local ? f : 0];
        const int clear = clears[local ? f : 0];
        keys.resize(pixels);
        for (size_t p = 0; p < pixels; ++p) {
            const int i = indices[f][p];
            const GifColorType& c = palette[i];
            keys[p] =
                i == clear ? kClearKey : uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        }
    };
    // The screen starts out transparent. `now` is the frame being written, `next` the one after
    // it.
    std::vector<uint32_t> screen(pixels, kClearKey), now, next;
    colours(0, now);
    std::vector<GifPixelType> line(width);
    for (size_t f = 0; f < indices.size(); ++f) {
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "gif: cancelled");
        const int clear = clears[local ? f : 0];
        // A pixel cannot turn transparent over a frame left in place: a frame followed by
        // one that clears a pixel is written whole and then cleared away.
        bool clearAfter = false;
        if (f + 1 < indices.size()) {
            colours(f + 1, next);
            // `now` can stand for the screen here, since each frame leaves the screen showing
            // itself. One such pixel is enough.
            for (size_t p = 0; p < pixels && !clearAfter; ++p)
                clearAfter = next[p] == kClearKey && now[p] != kClearKey;
        }
        // Inside out, so the first differing row sets all edges, and a box still inside out means
        // no difference.
        uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
        // Clearing to the background affects only the frame's own rectangle, so the rectangle has
        // to be the whole canvas.
        if (clearAfter) {
            x0 = y0 = 0;
            x1 = width;
            y1 = height;
        } else {
            for (uint32_t y = 0; y < height; ++y) {
                const uint32_t* a = now.data() + size_t(y) * width;
                const uint32_t* b = screen.data() + size_t(y) * width;
                // Beyond saving work, this guarantees a difference in the row, without which the
                // two searches below would run past its ends.
                if (std::memcmp(a, b, width * sizeof(uint32_t)) == 0)
                    continue;
                // `last` is exclusive: in a row of 10 that differs at columns 3 and 7, first is 3
                // and last is 8.
                uint32_t first = 0, last = width;
                while (a[first] == b[first])
                    ++first;
                while (a[last - 1] == b[last - 1])
                    --last;
                x0 = std::min(x0, first);
                x1 = std::max(x1, last);
                y0 = std::min(y0, y);
                y1 = y + 1;
            }
            if (x0 >= x1) {  // the same picture again: one pixel keeps its place and time
                x0 = y0 = 0;
                x1 = y1 = 1;
            }
        }
        GraphicsControlBlock control{};
        control.DisposalMode = clearAfter ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        // Rounded to the nearest hundredth of a second, 44 ms to 4 and 45 ms to 5, and capped at
        // what 16 bits hold.
        control.DelayTime = int(std::min<uint32_t>((animation.frames[f].delayMs + 5) / 10, 65535));
        // giflib takes -1 as no transparent colour.
        control.TransparentColor = clear;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        // A control block applies to the image that follows, so it goes before the descriptor.
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) ==
            GIF_ERROR)
            return failed("the delay of frame " + std::to_string(f + 1));
        if (EGifPutImageDesc(gif.get(), int(x0), int(y0), int(x1 - x0), int(y1 - y0), false,
                             local ? maps[f].get() : nullptr) == GIF_ERROR)
            return failed("frame " + std::to_string(f + 1));
        for (uint32_t y = y0; y < y1; ++y) {
            const uint8_t* index = indices[f].data() + size_t(y) * width;
            const uint32_t* a = now.data() + size_t(y) * width;
            const uint32_t* b = screen.data() + size_t(y) * width;
            // A pixel the screen already shows is written as transparent, which leaves it as it
            // is. A map of 256 colours has no such index, so the pixel's own index is written and
            // shows the same colour.
            for (uint32_t x = x0; x < x1; ++x)
                line[x - x0] = a[x] == b[x] && clear >= 0 ? GifPixelType(clear) : index[x];
            if (EGifPutLine(gif.get(), line.data(), int(x1 - x0)) == GIF_ERROR)
                return failed("frame " + std::to_string(f + 1));
        }
        // Keeps `screen` equal to what a viewer has after this frame's disposal: all clear, or the
        // frame itself.
        if (clearAfter)
            std::fill(screen.begin(), screen.end(), kClearKey);
        else
            screen.swap(now);
        // Moves on one frame without copying; the buffer left in `next` is refilled by `colours`
        // in the next round.
        now.swap(next);
        // Each frame's indices are written: free them as the file grows.
        indices[f] = std::vector<uint8_t>();
    }
    // Closed by hand, as the close writes the trailer and its result counts. Ownership is given up
    // first because the close frees the structure, and the deleter must not do so again.
    GifFileType* done = gif.release();
    if (EGifCloseFile(done, &error) == GIF_ERROR)
        return failed("the end of the file");
    // Comes after the close, so that the trailer is flushed too.
    if (!out.Flush())
        return failed("the file");
    return Status::Ok();
}

}  // namespace

Status EncodeGifFrames(const Animation& animation, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("gif", [&] { return EncodeGifFramesUnguarded(animation, opt, out); });
}

}  // namespace imaging
