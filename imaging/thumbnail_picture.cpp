// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the picture of a thumbnail.
#include "imaging/thumbnail_picture.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/codec_support.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "imaging/jpeg_thumbnail.h"

namespace imaging {

namespace {

DecodeOptions ThumbnailOptions(uint32_t minWidth, uint32_t minHeight, const std::atomic<bool>* stop)
{
    DecodeOptions options;
    options.minWidth = minWidth;
    options.minHeight = minHeight;
    options.cancel = stop;
    return options;
}

const char* FileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// The whole of a regular file, read as LoadFile reads it (with its messages): opened without
// waiting, so that a named pipe cannot hold the worker, and what is there when the file shrinks
// meanwhile.
Status ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Status::Fail(ErrorCode::Io,
                            "image: cannot open '" + path + "': " + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Status::Fail(ErrorCode::Io,
                            "image: cannot open '" + path + "': " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return Status::Fail(ErrorCode::Io, "image: '" + path + "' is " + FileKindText(st.st_mode) +
                                               ", not a regular file");
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory, "image: no memory to read '" + path + "'");
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Status::Fail(ErrorCode::Io,
                                "image: cannot read '" + path + "': " + std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return Status::Ok();
}

}  // namespace

Status LoadThumbnailMemory(const uint8_t* data, size_t size, ImageType type, uint32_t minWidth,
                           uint32_t minHeight, const std::atomic<bool>* stop, Image& out)
{
    out.Clear();
    const DecodeOptions options = ThumbnailOptions(minWidth, minHeight, stop);
    if (options.IsCancelled() || SniffFormat(data, size, type) != ImageType::Jpeg)
        return LoadMemory(data, size, type, options, out);
    Status s = GuardDecode("jpeg", out, [&] {
        ByteReader in(data, size);
        return DecodeJpegThumbnail(in, options, out);
    });
    if (s) {
        SettleProfile(out);
        FitMetadataToPicture(out);
    }
    return s;
}

Status LoadThumbnailPicture(const std::string& path, ImageType type, uint32_t minWidth,
                            uint32_t minHeight, const std::atomic<bool>* stop, Image& out)
{
    out.Clear();
    std::vector<uint8_t> bytes;
    if (Status s = ReadRegularFile(path, bytes); !s)
        return s;
    return LoadThumbnailMemory(bytes.data(), bytes.size(), type, minWidth, minHeight, stop, out);
}

}  // namespace imaging
