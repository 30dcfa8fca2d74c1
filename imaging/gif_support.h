// SPDX-License-Identifier: GPL-3.0-or-later
// What the GIF readers of still pictures and of animations share: giflib's input from memory,
// its file closed, its errors told, and the rows of an interlaced image.
#pragma once

#include <cstdint>
#include <string>

#include <gif_lib.h>

#include "imaging/byte_writer.h"
#include "imaging/status.h"

namespace imaging {

// Interlaced images store every 8th row from 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
constexpr uint32_t kGifPassStart[] = {0, 4, 2, 1};
constexpr uint32_t kGifPassStep[] = {8, 8, 4, 2};

// giflib's input function: reads from the ByteReader in the file's UserData.
int ReadGifData(GifFileType* gif, GifByteType* dst, int n);

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// giflib's error `error`, met `where` ("in the header"), as our failure.
Status GifFail(int error, const std::string& where);

// A pixel is transparent in a GIF we write below half opacity; above, it is opaque.
constexpr uint8_t kGifClearBelow = 128;

// giflib's output function: writes to the ByteWriter in the file's UserData.
int WriteGifData(GifFileType* gif, const GifByteType* src, int n);

struct GifWriterCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// The failure of writing `where` ("the screen") to `out`: the writer's own reason when it has
// one, else the library's.
Status GifWriteFail(ByteWriter& out, const std::string& where);

}  // namespace imaging
