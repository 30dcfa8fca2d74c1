// Format recognition, dispatch to the codecs, whole-file reads and safe file writes.
#include "imaging/image_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/codecs.h"
#include "imaging/safe_file.h"

namespace imaging {

const char* FormatWord(ImageType type)
{
    switch (type) {
    case ImageType::Bmp:
        return "bmp";
    case ImageType::Jpeg:
        return "jpeg";
    case ImageType::Png:
        return "png";
    case ImageType::Tiff:
        return "tiff";
    case ImageType::Tga:
        return "tga";
    case ImageType::Pcx:
        return "pcx";
    case ImageType::Jp2:
        return "jp2";
    case ImageType::J2k:
        return "j2k";
    case ImageType::Pnm:
        return "pnm";
    case ImageType::None:
        break;
    }
    return "image";
}

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// The formats with a signature of their own, which wins over any type the caller expects.
ImageType DetectBySignature(const uint8_t* data, size_t size)
{
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return ImageType::Png;
    if (StartsWith(data, size, "\xff\xd8\xff", 3))
        return ImageType::Jpeg;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) ||
        StartsWith(data, size, "II+\0", 4) || StartsWith(data, size, "MM\0+", 4))
        return ImageType::Tiff;
    if (StartsWith(data, size, "\0\0\0\x0cjP  \r\n\x87\n", 12))
        return ImageType::Jp2;
    if (StartsWith(data, size, "\xff\x4f\xff\x51", 4))
        return ImageType::J2k;
    if (StartsWith(data, size, "BM", 2) && size >= 18)
        return ImageType::Bmp;
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n' || data[2] == '#'))
        return ImageType::Pnm;
    if (LooksLikePcx(data, size))
        return ImageType::Pcx;
    return ImageType::None;
}

Status Dispatch(const uint8_t* data, size_t size, ImageType type, const DecodeOptions& opt,
                Image& out)
{
    ByteReader in(data, size);
    switch (type) {
    case ImageType::Bmp:
        return DecodeBmp(in, opt, out);
    case ImageType::Jpeg:
        return DecodeJpeg(in, opt, out);
    case ImageType::Png:
        return DecodePng(in, opt, out);
    case ImageType::Tiff:
        return DecodeTiff(in, opt, out);
    case ImageType::Tga:
        return DecodeTga(in, opt, out);
    case ImageType::Pcx:
        return DecodePcx(in, opt, out);
    case ImageType::Jp2:
    case ImageType::J2k:
        return DecodeJpeg2000(in, opt, out);
    case ImageType::Pnm:
        return DecodePnm(in, opt, out);
    case ImageType::None:
        break;
    }
    return Status::Fail(ErrorCode::Unsupported, "image: the content is not a format we read");
}

std::string ErrnoText()
{
    return std::strerror(errno);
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

}  // namespace

ImageType DetectType(const uint8_t* data, size_t size)
{
    const ImageType type = DetectBySignature(data, size);
    if (type != ImageType::None)
        return type;
    return LooksLikeTga(data, size) ? ImageType::Tga : ImageType::None;
}

Status LoadMemory(const uint8_t* data, size_t size, ImageType type, const DecodeOptions& opt,
                  Image& out)
{
    out.Clear();
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "image: decoding given up");
    try {
        ImageType actual = DetectBySignature(data, size);
        if (actual == ImageType::None)
            actual = type != ImageType::None    ? type
                     : LooksLikeTga(data, size) ? ImageType::Tga
                                                : ImageType::None;
        // A code stream and a JP2 file are read by one decoder; keep what the bytes say.
        Status s = Dispatch(data, size, actual, opt, out);
        if (!s)
            out.Clear();
        return s;
    } catch (const std::bad_alloc&) {
        out.Clear();
        return Status::Fail(ErrorCode::OutOfMemory,
                            std::string(FormatWord(type)) + ": out of memory while decoding");
    }
}

Status LoadFile(const std::string& path, ImageType type, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    // Non-blocking, so that a named pipe without a writer cannot hold the open for ever; only
    // a regular file is read at all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Status::Fail(ErrorCode::Io, "image: cannot open '" + path + "': " + ErrnoText());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const std::string why = ErrnoText();
        ::close(fd);
        return Status::Fail(ErrorCode::Io, "image: cannot open '" + path + "': " + why);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Fail(ErrorCode::Io, "image: '" + path + "' is " + FileKindText(st.st_mode) +
                                               ", not a regular file");
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Status::Fail(ErrorCode::OutOfMemory, "image: no memory to read '" + path + "'");
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string why = ErrnoText();
            ::close(fd);
            return Status::Fail(ErrorCode::Io, "image: cannot read '" + path + "': " + why);
        }
        if (n == 0)
            break;  // the file shrank while we read it: decode what is there
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return LoadMemory(bytes.data(), bytes.size(), type, opt, out);
}

Status Encode(const Image& image, ImageType type, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt,
                            std::string(FormatWord(type)) + ": no picture to write");
    try {
        switch (type) {
        case ImageType::Bmp:
            return EncodeBmp(image, opt, out);
        case ImageType::Jpeg:
            return EncodeJpeg(image, opt, out);
        case ImageType::Png:
            return EncodePng(image, opt, out);
        case ImageType::Tiff:
            return EncodeTiff(image, opt, out);
        case ImageType::Tga:
            return EncodeTga(image, opt, out);
        case ImageType::Pcx:
            return EncodePcx(image, opt, out);
        case ImageType::Jp2:
            return EncodeJpeg2000(image, opt, true, out);
        case ImageType::J2k:
            return EncodeJpeg2000(image, opt, false, out);
        case ImageType::Pnm:
            return EncodePnm(image, opt, out);
        case ImageType::None:
            break;
        }
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory,
                            std::string(FormatWord(type)) + ": out of memory while encoding");
    }
    return Status::Fail(ErrorCode::Unsupported, "image: no output format was given");
}

Status SaveFile(const Image& image, const std::string& path, ImageType type,
                const EncodeOptions& opt, const std::atomic<bool>* cancel)
{
    if (type == ImageType::None)
        return Status::Fail(ErrorCode::Unsupported, "image: no output format was given");
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt,
                            std::string(FormatWord(type)) + ": no picture to write");
    return ReplaceFile(
        path, FormatWord(type), [&](ByteWriter& out) { return Encode(image, type, opt, out); },
        cancel);
}

}  // namespace imaging
