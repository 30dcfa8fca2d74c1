// SPDX-License-Identifier: GPL-3.0-or-later
// Which files stream and which outputs take rows.
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/band_codecs.h"
#include "imaging/format_registry.h"

namespace imaging {

std::unique_ptr<BandSource> OpenBandFile(const std::string& path, const DecodeOptions& opt,
                                         HeldBytes* held)
{
    // As ReadPictureFile opens it: without waiting, and only a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    uint8_t head[18] = {};  // a TGA header is told by its 18 bytes
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) {
        ::close(fd);
        return nullptr;
    }
    const ImageType type = SniffFormat(head, sizeof head);
    if (type == ImageType::Tiff)
        return OpenTiffBands(fd, uint64_t(st.st_size), opt, held);
    if (type == ImageType::Jpeg)
        return OpenJpegBands(fd, uint64_t(st.st_size), opt, held);
    if (type == ImageType::Bmp)
        return OpenBmpBands(fd, uint64_t(st.st_size), opt, held);
    if (type == ImageType::Tga)
        return OpenTgaBands(fd, uint64_t(st.st_size), opt, held);
    if (type != ImageType::Png) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return OpenPngBands(file, uint64_t(st.st_size), opt, held);
}

std::unique_ptr<BandSink> MakeBandSink(ImageType type, const EncodeOptions& opt, ByteWriter& out)
{
    switch (type) {
    case ImageType::Jpeg:
        return MakeJpegSink(opt, out);
    case ImageType::Png:
        return MakePngSink(opt, out);
    default:
        return nullptr;
    }
}

bool TakesBands(ImageType type)
{
    return type == ImageType::Jpeg || type == ImageType::Png;
}

}  // namespace imaging
