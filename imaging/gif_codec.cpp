// SPDX-License-Identifier: GPL-3.0-or-later
// GIF reading through giflib: the first image of the file on its logical screen (alone when the
// screen is far larger, see KeepsCanvas), with its local
// or global colour map, interlacing and transparent colour (which becomes alpha).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"

namespace imaging {

namespace {

// Interlaced images store every 8th row from 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
constexpr uint32_t kPassStart[] = {0, 4, 2, 1};
constexpr uint32_t kPassStep[] = {8, 8, 4, 2};

int ReadGifData(GifFileType* gif, GifByteType* dst, int n)
{
    auto* in = static_cast<ByteReader*>(gif->UserData);
    const size_t count = std::min(in->Remaining(), size_t(std::max(n, 0)));
    in->Read(dst, count);
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

Status GifFail(int error, const std::string& where)
{
    ErrorCode code = ErrorCode::Corrupt;
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON)
        code = ErrorCode::Truncated;
    else if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
        code = ErrorCode::OutOfMemory;
    if (code == ErrorCode::Truncated)
        return Status::Fail(code, "gif: data ends early, " + where);
    const char* text = GifErrorString(error);
    return Status::Fail(code, "gif: " + where + " (" + (text ? LowerFirst(text) : "damaged") + ")");
}

// Reads the extension blocks that precede the first image; gives back its transparent colour.
Status SkipExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return GifFail(gif->Error, "in an extension block");
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
    }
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
    std::unique_ptr<GifFileType, GifCloser> file(DGifOpen(&in, ReadGifData, &error));
    if (!file)
        return GifFail(error, "in the header");
    GifFileType* gif = file.get();

    // Only the first image is read: whatever follows it (more frames of an animation) stays
    // unread, so the number of images giflib keeps stays at one.
    int transparent = NO_TRANSPARENT_COLOR;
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
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        return Status::Fail(ErrorCode::Corrupt, "gif: the first image has no pixels");
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0)
        return Status::Fail(ErrorCode::Corrupt, "gif: the first image has no colour map");
    // A frame reaching past the logical screen widens it, as viewers do.
    uint64_t width = std::max<uint64_t>(uint64_t(std::max(gif->SWidth, 0)),
                                        uint64_t(frame.Left) + uint64_t(frame.Width));
    uint64_t height = std::max<uint64_t>(uint64_t(std::max(gif->SHeight, 0)),
                                         uint64_t(frame.Top) + uint64_t(frame.Height));
    uint32_t left = uint32_t(frame.Left), top = uint32_t(frame.Top);
    if (!KeepsCanvas(width, height, uint64_t(frame.Width), uint64_t(frame.Height))) {
        width = uint64_t(frame.Width);
        height = uint64_t(frame.Height);
        left = top = 0;
    }
    if (Status s = CheckDimensions("gif", width, height, opt.maxPixels); !s)
        return s;
    const bool covers =
        left == 0 && top == 0 && uint64_t(frame.Width) == width && uint64_t(frame.Height) == height;
    if (transparent >= colours->ColorCount)
        transparent = NO_TRANSPARENT_COLOR;
    const bool withAlpha = transparent != NO_TRANSPARENT_COLOR || !covers;
    if (Status s = out.Allocate(uint32_t(width), uint32_t(height), withAlpha, opt.maxPixels); !s)
        return s;
    // The screen around the first image is transparent black.
    std::memset(out.Pixels(), 0, out.RowBytes() * out.Height());
    if (withAlpha && !covers)
        std::memset(out.AlphaRow(0), 0, size_t(out.Width()) * out.Height());

    const uint32_t frameWidth = uint32_t(frame.Width);
    const uint32_t frameHeight = uint32_t(frame.Height);
    std::vector<GifPixelType> line(frameWidth);
    const int passes = frame.Interlace ? 4 : 1;
    uint32_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = frame.Interlace ? kPassStart[pass] : 0;
        const uint32_t step = frame.Interlace ? kPassStep[pass] : 1;
        for (uint32_t row = start; row < frameHeight; row += step) {
            if (opt.IsCancelled())
                return Status::Fail(ErrorCode::Cancelled,
                                    "gif: decoding given up in row " + std::to_string(done + 1));
            if (DGifGetLine(gif, line.data(), int(frameWidth)) == GIF_ERROR)
                return GifFail(gif->Error, "in row " + std::to_string(done + 1) + " of " +
                                               std::to_string(frameHeight));
            ++done;
            const uint32_t y = top + row;
            uint8_t* rgb = out.Row(y) + size_t(left) * 3;
            uint8_t* alpha = withAlpha ? out.AlphaRow(y) + left : nullptr;
            for (uint32_t x = 0; x < frameWidth; ++x) {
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

Status DecodeGif(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("gif", out, [&] { return DecodeGifUnguarded(in, opt, out); });
}

}  // namespace imaging
