// SPDX-License-Identifier: GPL-3.0-or-later
// Which files stream and which outputs take rows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/format_registry.h"

namespace imaging {

// Chooses the code that reads or writes a picture in bands of rows. Opening sniffs the format from
// the file's first 18 bytes and passes the descriptor to the matching opener, which owns it from
// then on; until that hand-over, a path that gives up on an open file must close it here. On the
// output side MakeBandSink and TakesBands switch over the same six types and have to stay in step.
// WriteThroughSink drives a sink over a whole image: Start, then bands from the top, then Finish.
std::unique_ptr<BandSource> OpenBandFile(const std::string& path, const DecodeOptions& opt,
                                         HeldBytes* held)
{
    // As ReadPictureFile opens it: without waiting, and only a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    uint8_t head[18] = {};  // a TGA header is told by its 18 bytes
    // A file shorter than 18 bytes also ends here. pread leaves the file offset at 0, so a reader
    // that starts from the current position still sees the file from its beginning.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) {
        ::close(fd);
        return nullptr;
    }
    const ImageType type = SniffFormat(head, sizeof head);
    if (type == ImageType::Tiff) {
        // A camera's raw file is a TIFF structure too, read whole by the raw decoder.
        if (FileLooksLikeRaw(fd, uint64_t(st.st_size))) {
            ::close(fd);
            return nullptr;
        }
        return OpenTiffBands(fd, uint64_t(st.st_size), opt, held);
    }
    if (type == ImageType::Jpeg)
        return OpenJpegBands(fd, uint64_t(st.st_size), opt, held);
    if (type == ImageType::Pnm)
        return OpenPnmBands(fd, uint64_t(st.st_size), opt, held);
    if (type == ImageType::Bmp)
        return OpenBmpBands(fd, uint64_t(st.st_size), opt, held);
    if (type == ImageType::Tga)
        return OpenTgaBands(fd, uint64_t(st.st_size), opt, held);
    if (type != ImageType::Png) {
        ::close(fd);
        return nullptr;
    }
    // Once fdopen succeeds, the stream owns the descriptor and closing the stream closes both;
    // only the failed call leaves `fd` to be closed here.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return OpenPngBands(file, uint64_t(st.st_size), opt, held);
}

std::unique_ptr<BandSink> MakeBandSink(ImageType type, const EncodeOptions& opt, ByteWriter& out,
                                       HeldBytes* held)
{
    switch (type) {
    case ImageType::Jpeg:
        return MakeJpegSink(opt, out);
    case ImageType::Png:
        return MakePngSink(opt, out);
    case ImageType::Tiff:
        return MakeTiffSink(opt, out, held);
    case ImageType::Bmp:
        return MakeBmpSink(opt, out, held);
    case ImageType::Tga:
        return MakeTgaSink(opt, out, held);
    case ImageType::Pnm:
        return MakePnmSink(opt, out);
    default:
        return nullptr;
    }
}

bool TakesBands(ImageType type)
{
    switch (type) {
    case ImageType::Jpeg:
    case ImageType::Png:
    case ImageType::Tiff:
    case ImageType::Bmp:
    case ImageType::Tga:
    case ImageType::Pnm:
        return true;
    default:
        return false;
    }
}

Status WriteThroughSink(const Image& image, BandSink& sink)
{
    BandInfo info;
    info.width = image.Width();
    info.height = image.Height();
    info.alpha = image.HasAlpha();
    info.meta = image.Meta();
    if (Status s = sink.Start(info); !s)
        return s;
    // Only row pointers are gathered, the pixels stay in `image`. The arrays have kBandRows slots,
    // which is why `count` is capped; a height of 2 * kBandRows + 1 makes three calls, the last
    // with one row.
    const uint8_t* rows[kBandRows];
    const uint8_t* alpha[kBandRows];
    for (uint32_t first = 0; first < info.height; first += kBandRows) {
        const uint32_t count = std::min(kBandRows, info.height - first);
        for (uint32_t i = 0; i < count; ++i) {
            rows[i] = image.Row(first + i);
            alpha[i] = info.alpha ? image.AlphaRow(first + i) : nullptr;
        }
        // The first failure is returned at once, and Finish is then not called.
        if (Status s = sink.WriteRows(count, rows, alpha); !s)
            return s;
    }
    return sink.Finish();
}

}  // namespace imaging
