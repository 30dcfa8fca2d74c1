// SPDX-License-Identifier: GPL-3.0-or-later
// Animations: the frames of a GIF or an animated WebP, each composed into a full picture of the
// canvas as a viewer shows it, with its delay; read and written by the GIF and WebP codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/image_type.h"

namespace imaging {

struct AnimationFrame {
    Image image;           // the whole canvas after this frame was drawn (alpha where clear)
    uint32_t delayMs = 0;  // how long it is shown
};

struct Animation {
    uint32_t width = 0;   // the canvas: every frame's size
    uint32_t height = 0;  //
    // How many times the whole is played; 0 forever. A GIF's loop extension counts repeats
    // after the first play (none: once), a WebP's the plays.
    uint32_t loopCount = 0;
    std::vector<AnimationFrame> frames;
    // What the file carries besides its pixels: the colour profile the frames' colours are in,
    // EXIF and XMP (a WebP file's chunks; a GIF has none). The frames' own are empty.
    Metadata meta;
};

// What a file says of its animation before any pixel is decoded.
struct AnimationInfo {
    uint32_t width = 0;  // the canvas the frames are composed on (see DecodeGifFrames)
    uint32_t height = 0;
    size_t frames = 0;
};

// The frames of all of them together are held whole: frames x canvas pixels may be at most
// DecodeOptions::maxPixels (the pixel cap, 2^28 by default), checked before the first frame is
// decoded. An animation past it is refused with TooLarge naming both numbers.
Status CheckAnimationSize(const char* format, uint64_t width, uint64_t height, size_t frames,
                          uint64_t maxPixels);

// GIF: every image of the file composed on the logical screen with its disposal (none, to the
// background, which is transparent, or to what was there before) and transparent colour; a
// frame reaching past the screen is cut at its edge. A screen far larger than where the frames
// lie (see KeepsCanvas) is cut to the box around the frames. A frame without a delay gets
// none (0 ms); the loop count comes from the NETSCAPE2.0 extension.
Status ProbeGifFrames(const uint8_t* data, size_t size, AnimationInfo& info);
Status DecodeGifFrames(const uint8_t* data, size_t size, const DecodeOptions& opt, Animation& out);
// WebP: an animated file's frames composed on its canvas with their blending and disposal (to
// transparent); a still file is one frame. The canvas is cut as for GIF.
Status ProbeWebpFrames(const uint8_t* data, size_t size, AnimationInfo& info);
Status DecodeWebpFrames(const uint8_t* data, size_t size, const DecodeOptions& opt, Animation& out);

// The probe or the decode of a file in memory by its content; Unsupported for a format
// without frames of its own (anything but GIF and WebP).
Status ProbeFrames(const uint8_t* data, size_t size, AnimationInfo& info);
Status DecodeFrames(const uint8_t* data, size_t size, const DecodeOptions& opt, Animation& out);

// GIF: one palette for the whole animation, every frame's colours exactly when they are at
// most 255 together (one index is kept for transparency); else each frame's own colours exactly
// in a colour map of its own when it has at most 256 (none transparent at 256); else
// libimagequant's palette made of all frames, each frame mapped to it with dithering. A frame
// is written as the rectangle that changed since the one before, its unchanged pixels
// transparent. Delays are kept in hundredths of a second. Frames must all have the animation's
// size.
Status EncodeGifFrames(const Animation& animation, const EncodeOptions& opt, ByteWriter& out);
// WebP: libwebp's animation encoder, lossy at `quality` (90 by default) or lossless as the
// options say; frames that repeat the one before are merged into it, their time added. The
// animation's profile, EXIF and XMP are added as chunks.
Status EncodeWebpFrames(const Animation& animation, const EncodeOptions& opt, ByteWriter& out);
// One of the two by type; Unsupported for any other.
Status EncodeFrames(const Animation& animation, ImageType type, const EncodeOptions& opt,
                    ByteWriter& out);

// Draws the frames of an animation one after the other on a canvas, as viewers do; shared by
// the GIF and WebP readers.
class FrameComposer {
public:
    enum class Disposal { None, Background, Previous };
    // A canvas of width x height, transparent black; the size was checked by the caller.
    FrameComposer(uint32_t width, uint32_t height);
    // Draws a frame of RGBA rows (`stride` bytes apart) with its top-left pixel at (x, y) of
    // the canvas, cut where it leaves the canvas; `blend`: over what is there by its alpha, else
    // replacing it. Then `picture` receives the canvas, and the frame is disposed of.
    Status Draw(const uint8_t* rgba, size_t stride, int64_t x, int64_t y, uint32_t width,
                uint32_t height, bool blend, Disposal disposal, uint64_t maxPixels, Image& picture);

private:
    uint32_t m_width, m_height;
    std::vector<uint8_t> m_canvas;  // RGBA
    std::vector<uint8_t> m_saved;   // the rectangle under a frame disposed of to what was there
};

}  // namespace imaging
