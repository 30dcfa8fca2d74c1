// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of an animated WebP: read through libwebp's demuxer, each frame decoded alone and
// composed on the canvas here (so that only the canvas we keep is allocated, never the one the
// file claims); written through libwebp's animation encoder.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "imaging/animation.h"
#include "imaging/byte_reader.h"
#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/webp_config.h"

namespace imaging {

namespace {

using Demuxer = std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)>;

// Turns WebP data into composed frames, and composed frames back into a WebP. Probing and decoding
// both begin with LayOut, which parses the structure and settles which part of the canvas is kept.
// Decoding then walks the frames in file order through one FrameComposer, because a frame may
// build on what earlier ones left behind; a picture without the animation flag goes to DecodeWebp
// instead. Encoding feeds full-size frames with running timestamps to libwebp, assembles the
// animation, and only then adds the metadata with the muxer, since that step works on finished
// WebP data.
struct WebpLayout {
    uint32_t left = 0, top = 0;  // the canvas we keep, in the file's canvas
    uint32_t width = 0, height = 0;
    // Passed on as the file has it; in WebP a count of 0 means that the animation repeats without
    // end.
    uint32_t loopCount = 0;
    size_t frames = 0;
    // Taken from the header's flag and not from the frame count, so an animation with a single
    // frame is still composed like any other.
    bool animated = false;
};

// Fills `demuxer` and `layout` for probing and decoding alike. libwebp's demuxer does not copy the
// file but keeps pointing into `data`, so that buffer must stay alive and unchanged for as long as
// the demuxer or an iterator from it is in use.
Status LayOut(const uint8_t* data, size_t size, Demuxer& demuxer, WebpLayout& layout)
{
    if (size == 0)
        return Status::Fail(ErrorCode::Truncated, "webp: the file is empty");
    const WebPData webpData{data, size};
    // WebPDemux accepts only a complete file, so one that was cut short part-way is reported as
    // Corrupt; Truncated is kept for the empty one.
    demuxer.reset(WebPDemux(&webpData));
    if (!demuxer)
        return Status::Fail(ErrorCode::Corrupt, "webp: damaged file structure");
    const uint32_t flags = WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS);
    layout.animated = (flags & ANIMATION_FLAG) != 0;
    layout.frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
    layout.loopCount = WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT);
    const uint32_t canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (layout.frames == 0)
        return Status::Fail(ErrorCode::Corrupt, "webp: the file holds no frame");
    // The box around the frames (the demuxer has checked that each lies on the canvas).
    uint64_t left = canvasWidth, top = canvasHeight, right = 0, bottom = 0;
    WebPIterator frame;
    // Frame numbers start at 1; libwebp takes 0 to mean the last frame.
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame))
        return Status::Fail(ErrorCode::Corrupt, "webp: damaged animation");
    do {
        // The minima start at the canvas size and the maxima at 0, so the frames alone decide the
        // box. Frames of 200x100 at (100,50) and 300x100 at (150,80) give left 100, top 50, right
        // 450 and bottom 180: a box of 350x130. Negative values become 0 before the cast, which
        // would otherwise turn them into huge numbers.
        left = std::min<uint64_t>(left, uint64_t(std::max(frame.x_offset, 0)));
        top = std::min<uint64_t>(top, uint64_t(std::max(frame.y_offset, 0)));
        right = std::max<uint64_t>(right, uint64_t(std::max(frame.x_offset, 0)) +
                                              uint64_t(std::max(frame.width, 0)));
        bottom = std::max<uint64_t>(bottom, uint64_t(std::max(frame.y_offset, 0)) +
                                                uint64_t(std::max(frame.height, 0)));
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
    right = std::min<uint64_t>(right, canvasWidth);
    bottom = std::min<uint64_t>(bottom, canvasHeight);
    // Has to come before the subtractions below: they are unsigned and would wrap if an edge lay
    // past its opposite one.
    if (left >= right || top >= bottom)
        return Status::Fail(ErrorCode::Corrupt, "webp: no frame lies on the canvas");
    // When the whole canvas is kept, left and top stay 0 and the frames' offsets hold as they are.
    // Otherwise the corner of the box becomes the origin, and decoding subtracts it from each
    // offset.
    if (KeepsCanvas(canvasWidth, canvasHeight, right - left, bottom - top)) {
        layout.width = canvasWidth;
        layout.height = canvasHeight;
    } else {
        layout.left = uint32_t(left);
        layout.top = uint32_t(top);
        layout.width = uint32_t(right - left);
        layout.height = uint32_t(bottom - top);
    }
    return Status::Ok();
}

// Can throw std::bad_alloc and can return a failure with `out` partly filled; DecodeWebpFrames
// deals with both, so call it through there.
Status DecodeWebpFramesUnguarded(const uint8_t* data, size_t size, const DecodeOptions& opt,
                                 Animation& out)
{
    Demuxer demuxer(nullptr, WebPDemuxDelete);
    WebpLayout layout;
    if (Status s = LayOut(data, size, demuxer, layout); !s)
        return s;
    if (!layout.animated) {
        // A still picture: one frame, shown once.
        AnimationFrame still;
        ByteReader in(data, size);
        if (Status s = DecodeWebp(in, opt, still.image); !s)
            return s;
        // The size has to be read before the image is moved into the list below.
        out.width = still.image.Width();
        out.height = still.image.Height();
        out.loopCount = 1;
        // The metadata belongs to the animation, not to its frame. Assigning an empty Metadata
        // afterwards gives the moved-from one a definite state, so the frame carries no remains of
        // it.
        out.meta = std::move(still.image.Meta());
        still.image.Meta() = Metadata();
        out.frames.push_back(std::move(still));
        return Status::Ok();
    }
    // Must run before the reserve and the composer below, whose sizes both come from numbers in
    // the file.
    if (Status s =
            CheckAnimationSize("webp", layout.width, layout.height, layout.frames, opt.maxPixels);
        !s)
        return s;
    out.width = layout.width;
    out.height = layout.height;
    out.loopCount = layout.loopCount;
    out.meta = ReadWebpMetadata(data, size);
    out.frames.reserve(layout.frames);
    FrameComposer composer(out.width, out.height);
    // Kept outside the loop so that its memory is used again from frame to frame.
    std::vector<uint8_t> rgba;
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame))
        return Status::Fail(ErrorCode::Corrupt, "webp: damaged animation");
    // Declared after `demuxer` and therefore destroyed before it: the iterator is released while
    // its demuxer still exists, whichever return is taken.
    std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&frame,
                                                                   WebPDemuxReleaseIterator);
    do {
        // Asked once per frame, so a cancel during a frame's decoding takes effect before the next
        // one starts.
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "webp: decoding given up");
        const std::string number = std::to_string(frame.frame_num);
        const uint32_t width = uint32_t(std::max(frame.width, 0));
        const uint32_t height = uint32_t(std::max(frame.height, 0));
        // A frame lies on the file's canvas, which is at most 2^24 pixels larger than ours
        // only when ours keeps it: the frame is no larger than the canvas we keep.
        if (width == 0 || height == 0 ||
            uint64_t(width) * height > uint64_t(out.width) * out.height)
            return Status::Fail(ErrorCode::Corrupt, "webp: frame " + number + " has no pixels");
        // The check above limits this buffer to four bytes for each pixel of the canvas we keep.
        rgba.resize(size_t(width) * height * 4);
        // The fragment is this frame's own bitstream, so the result is the bare frame rectangle;
        // offset, blending and disposal are left to the composer.
        if (!WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, rgba.data(), rgba.size(),
                                int(width * 4)))
            return Status::Fail(ErrorCode::Corrupt, "webp: cannot decode frame " + number);
        AnimationFrame made;
        made.delayMs = uint32_t(std::max(frame.duration, 0));
        // In WebP the disposal says what happens to the frame's rectangle after it was shown,
        // before the next frame is drawn; it does not alter this frame's own picture.
        const auto disposal = frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND
                                  ? FrameComposer::Disposal::Background
                                  : FrameComposer::Disposal::None;
        // Offsets are moved from the file's canvas to ours: with a kept corner at (100,50), a
        // frame at (150,80) is drawn at (50,30). The corner is the minimum over the frames, or 0,
        // so the difference is not negative.
        if (Status s = composer.Draw(
                rgba.data(), size_t(width) * 4, int64_t(std::max(frame.x_offset, 0)) - layout.left,
                int64_t(std::max(frame.y_offset, 0)) - layout.top, width, height,
                frame.blend_method == WEBP_MUX_BLEND, disposal, opt.maxPixels, made.image);
            !s)
            return s;
        out.frames.push_back(std::move(made));
    } while (WebPDemuxNextFrame(&frame));
    // One frame with transparency is enough to keep the alpha of them all; it is dropped from
    // every frame or from none.
    for (const AnimationFrame& f : out.frames)
        if (f.image.HasTransparency())
            return Status::Ok();
    for (AnimationFrame& f : out.frames)
        f.image.DropAlpha();
    return Status::Ok();
}

// libwebp's progress hook: returning 0 aborts the running encode. A null flag means that nobody
// can cancel. Relaxed order is enough, because no other data is read on the strength of the flag.
int GoOnUnlessStopped(int, const WebPPicture* picture)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(picture->user_data);
    return cancel && cancel->load(std::memory_order_relaxed) ? 0 : 1;
}

// Nothing reaches `out` before the whole file, metadata included, stands in memory, so a failure
// or a cancel up to then leaves the output unwritten.
Status EncodeWebpFramesUnguarded(const Animation& animation, const EncodeOptions& opt,
                                 ByteWriter& out)
{
    if (animation.frames.empty())
        return Status::Fail(ErrorCode::Corrupt, "webp: an animation without frames");
    if (Status s = CheckWebpSize(animation.width, animation.height); !s)
        return s;
    WebPConfig config;
    if (Status s = MakeWebpConfig(opt, config); !s)
        return s;
    // What a viewer shows is the composed frame: the colour under a transparent pixel (the
    // encoder makes the unchanged ones so) need not be kept, and costs bytes.
    config.exact = 0;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        return Status::Fail(ErrorCode::Library, "webp: the encoder's version does not match");
    // The file's field for the loop count has 16 bits: 70000 becomes 65535, while 0 passes through
    // and still means endless.
    options.anim_params.loop_count = int(std::min<uint32_t>(animation.loopCount, 65535));
    options.anim_params.bgcolor = 0;  // transparent, as the frames are composed
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
        WebPAnimEncoderNew(int(animation.width), int(animation.height), &options),
        WebPAnimEncoderDelete);
    if (!encoder)
        return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while encoding");
    // The encoder is given each frame's start time in milliseconds, not its length. Delays of 100,
    // 50 and 200 give the starts 0, 100 and 150, and 350 for the end.
    int timestamp = 0;
    for (size_t f = 0; f < animation.frames.size(); ++f) {
        const Image& image = animation.frames[f].image;
        if (image.Width() != animation.width || image.Height() != animation.height)
            return Status::Fail(ErrorCode::Corrupt, "webp: the frames differ in size");
        if (opt.IsCancelled())
            return Status::Fail(ErrorCode::Cancelled, "webp: encoding given up");
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            return Status::Fail(ErrorCode::Library, "webp: the encoder's version does not match");
        // Lives for one round of the loop, so each picture's memory is freed before the next is
        // imported, and also when the import or the encoding fails.
        std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> freePicture(&picture, WebPPictureFree);
        if (Status s = ImportWebpPicture(image, picture); !s)
            return s;
        picture.progress_hook = GoOnUnlessStopped;
        // The cast only satisfies the type of libwebp's field; the hook makes the pointer const
        // again and just loads from it.
        picture.user_data = const_cast<std::atomic<bool>*>(opt.cancel);
        if (!WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config)) {
            // An abort through the hook also shows up as a failed add, so the flag is looked at
            // first; otherwise a cancel would be reported as a library error.
            if (opt.IsCancelled())
                return Status::Fail(ErrorCode::Cancelled, "webp: encoding given up");
            const char* text = WebPAnimEncoderGetError(encoder.get());
            return Status::Fail(ErrorCode::Library,
                                "webp: frame " + std::to_string(f + 1) + " cannot be encoded" +
                                    (text ? std::string(" (") + text + ")" : std::string()));
        }
        timestamp += int(std::min<uint32_t>(animation.frames[f].delayMs, 1u << 24));
    }
    // The null picture closes the animation. Its timestamp is what gives the last frame its
    // length: 350 - 150 = 200 ms in the example above.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr))
        return Status::Fail(ErrorCode::Library, "webp: the animation cannot be ended");
    WebPData assembled;
    WebPDataInit(&assembled);
    std::unique_ptr<WebPData, void (*)(WebPData*)> freeAssembled(&assembled, WebPDataClear);
    if (!WebPAnimEncoderAssemble(encoder.get(), &assembled))
        return Status::Fail(ErrorCode::Library, "webp: the animation cannot be put together");
    // Frees the encoder's memory before the muxer makes further copies of the file; `assembled`
    // has its own buffer and does not need the encoder.
    encoder.reset();
    const Metadata& meta = animation.meta;
    if (!meta.iccProfile.empty() || !meta.exif.empty() || !meta.xmp.empty()) {
        // The profile, EXIF and XMP chunks added by the muxer, which sets the header's flags.
        std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&assembled, 1),
                                                         WebPMuxDelete);
        WebPMuxError error = mux ? WEBP_MUX_OK : WEBP_MUX_MEMORY_ERROR;
        // The first error sticks and the remaining chunks are passed over. Chunk names have
        // exactly four characters, hence the blank in "XMP ".
        for (auto [fourcc, bytes] : {std::pair{"ICCP", &meta.iccProfile},
                                     std::pair{"EXIF", &meta.exif}, std::pair{"XMP ", &meta.xmp}}) {
            if (error != WEBP_MUX_OK || bytes->empty())
                continue;
            const WebPData chunk{bytes->data(), bytes->size()};
            error = WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1);
        }
        WebPData withMeta;
        WebPDataInit(&withMeta);
        if (error == WEBP_MUX_OK)
            error = WebPMuxAssemble(mux.get(), &withMeta);
        if (error != WEBP_MUX_OK) {
            // `withMeta` has no guard of its own, so this path must free it by hand.
            WebPDataClear(&withMeta);
            return Status::Fail(
                error == WEBP_MUX_MEMORY_ERROR ? ErrorCode::OutOfMemory : ErrorCode::Library,
                "webp: cannot add the metadata, code " + std::to_string(int(error)));
        }
        // The old buffer has to be freed before its pointer is overwritten. The plain copy then
        // hands the new buffer to `assembled`, whose guard frees it, so `withMeta` must not be
        // cleared as well.
        WebPDataClear(&assembled);
        assembled = withMeta;
    }
    if (!out.Write(assembled.bytes, assembled.size) || !out.Flush())
        return Status::Fail(ErrorCode::Io, "webp: cannot write the file" + WriteFailureText(out));
    return Status::Ok();
}

}  // namespace

// Decodes no pixels. For an animation it reports the size and frame count that decoding will use,
// as both come from LayOut; on failure `info` is left untouched.
Status ProbeWebpFrames(const uint8_t* data, size_t size, AnimationInfo& info)
{
    try {
        Demuxer demuxer(nullptr, WebPDemuxDelete);
        WebpLayout layout;
        if (Status s = LayOut(data, size, demuxer, layout); !s)
            return s;
        info.width = layout.width;
        info.height = layout.height;
        info.frames = layout.animated ? layout.frames : 1;
        return Status::Ok();
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while reading frames");
    }
}

// The caller gets either the whole animation or an empty one: `out` is cleared at the start and
// again after any failure, which discards frames finished before the error.
Status DecodeWebpFrames(const uint8_t* data, size_t size, const DecodeOptions& opt, Animation& out)
{
    out = Animation();
    Status s;
    try {
        s = DecodeWebpFramesUnguarded(data, size, opt, out);
    } catch (const std::bad_alloc&) {
        s = Status::Fail(ErrorCode::OutOfMemory, "webp: out of memory while decoding");
    }
    if (!s)
        out = Animation();
    return s;
}

Status EncodeWebpFrames(const Animation& animation, const EncodeOptions& opt, ByteWriter& out)
{
    return GuardEncode("webp", [&] { return EncodeWebpFramesUnguarded(animation, opt, out); });
}

}  // namespace imaging
