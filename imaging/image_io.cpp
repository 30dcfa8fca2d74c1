// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads and safe file writes, each format found in the format registry.
#include "imaging/image_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/format_registry.h"
#include "imaging/raw_process.h"
#include "imaging/safe_file.h"

namespace imaging {

namespace {

// Loads pictures from files or memory and writes them through the codec that the format table
// names. LoadFile offers the path to the raw decoder first; if that declines, it reads the whole
// file and hands the bytes to LoadMemory. Both routes settle the colour profile and metadata after
// a successful decode. Saving goes from SaveFile through StageSave to Encode, which converts a
// copy to sRGB where the profile cannot be written, and Commit is called only when staging
// succeeded.
std::string ErrnoText()
{
    return std::strerror(errno);
}

// Words the refusal in ReadPictureFile, which has already ruled out regular files; the last return
// covers whatever no test matches.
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

// Whether the picture's profile can go into the file as it is: an RGB profile into a format
// that carries one. Anything else is written as sRGB.
bool NeedsSrgb(const FormatRow& row, const Image& image)
{
    // A picture without a profile counts as sRGB already, so it needs no conversion in any format.
    const std::vector<uint8_t>& profile = image.Meta().iccProfile;
    if (profile.empty())
        return false;
    // The profile is inspected only when the format can carry one; a profile of a kind other than
    // Rgb forces conversion even then.
    return !row.carries.iccProfile ||
           InspectProfile(profile.data(), profile.size()) != ProfileKind::Rgb;
}

}  // namespace

// The result tells whether the file was taken as raw, not whether it decoded. On false, `out` and
// `status` are untouched and the caller may try another way; on true, `status` holds the outcome,
// which may be a failure or a cancellation.
bool LoadRawFile(const std::string& path, const DecodeOptions& opt, bool thumbnail, Image& out,
                 Status& status)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // Closes the descriptor on every return below, after DecodeRawFile has finished with it.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Tests the open descriptor rather than the path, so the file checked is the one decoded even
    // if the path is replaced meanwhile. The regular-file test comes before any content is
    // examined.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !FileLooksLikeRaw(fd, uint64_t(st.st_size)))
        return false;
    out.Clear();
    if (opt.IsCancelled()) {
        status = Status::Fail(ErrorCode::Cancelled, "image: decoding given up");
        return true;
    }
    status = GuardDecode("raw", out, [&] { return DecodeRawFile(fd, opt, thumbnail, out); });
    if (status) {
        SettleProfile(out);
        FitMetadataToPicture(out);
    }
    return true;
}

// Changes the image in place, unlike Encode, which converts a copy. An unknown type or an empty
// image is left alone.
void FitColoursToFormat(Image& image, ImageType type)
{
    const FormatRow* row = FindFormat(type);
    if (row && image.IsValid() && NeedsSrgb(*row, image))
        ConvertToSrgb(image);
}

ImageType DetectType(const uint8_t* data, size_t size)
{
    return SniffFormat(data, size);
}

Status LoadMemory(const uint8_t* data, size_t size, ImageType type, const DecodeOptions& opt,
                  Image& out)
{
    out.Clear();
    if (opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled, "image: decoding given up");
    // What the bytes say wins over the expected type; a code stream and a JP2 file are read
    // by one decoder.
    const FormatRow* row = FindFormat(SniffFormat(data, size, type));
    // A format may be known yet have no decoder; it is refused just like unrecognised content.
    if (!row || !row->decode)
        return Status::Fail(ErrorCode::Unsupported, "image: the content is not a format we read");
    Status s = GuardDecode(row->codecName.data(), out, [&] {
        ByteReader in(data, size);
        return row->decode(in, opt, out);
    });
    // Only a decoded picture is adjusted; a failure is passed on as GuardDecode reported it.
    if (s) {
        SettleProfile(out);
        FitMetadataToPicture(out);
    }
    return s;
}

// Sizes the buffer once from fstat, so bytes appended to the file after that are not read. After a
// failed read the buffer's contents are not meaningful; use them only when the status is Ok.
Status ReadPictureFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // Non-blocking, so that a named pipe without a writer cannot hold the open for ever; only
    // a regular file is read at all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Status::Fail(ErrorCode::Io, "image: cannot open '" + path + "': " + ErrnoText());
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Status::Fail(ErrorCode::Io, "image: cannot open '" + path + "': " + ErrnoText());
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
        // One read may deliver less than asked: for 100 bytes it may give 60, and the next pass
        // asks for the remaining 40 at offset 60.
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before it delivered anything, so the same request is
        // repeated with `done` unchanged.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Status::Fail(ErrorCode::Io, "image: cannot read '" + path + "': " + ErrnoText());
        if (n == 0)
            break;  // the file shrank while we read it: decode what is there
        done += static_cast<size_t>(n);
    }
    // Cuts off the unread tail: if 100 bytes were expected and 70 arrived, the decoder sees 70 and
    // no padding zeros.
    bytes.resize(done);
    return Status::Ok();
}

// Makes a single read from the start and gives no reason on failure. A 300-byte file with maxBytes
// 4096 yields true and a 300-byte head; an empty file yields false, as does one that cannot be
// opened.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& head)
{
    head.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // Starts as a failure, so a file that is not regular ends in the same empty head and false
    // result as a read error.
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(maxBytes);
        got = ::pread(fd, head.data(), head.size(), 0);
    }
    ::close(fd);
    head.resize(got > 0 ? size_t(got) : 0);
    return got > 0;
}

Status LoadFile(const std::string& path, ImageType type, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    // A file taken as raw ends the load here even when its decoding failed; it is not tried again
    // as another format.
    if (Status s; LoadRawFile(path, opt, false, out, s))
        return s;
    std::vector<uint8_t> bytes;
    if (Status s = ReadPictureFile(path, bytes); !s)
        return s;
    return LoadMemory(bytes.data(), bytes.size(), type, opt, out);
}

Status Encode(const Image& image, ImageType type, const EncodeOptions& opt, ByteWriter& out)
{
    const FormatRow* row = FindFormat(type);
    if (!row || !row->encode)
        return Status::Fail(ErrorCode::Unsupported, "image: no output format was given");
    const std::string word = FormatWord(type);
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, word + ": no picture to write");
    // The size check is optional per format; a row without one accepts any size at this point.
    if (row->fitsEncoder)
        if (Status s = row->fitsEncoder(image.Width(), image.Height()); !s)
            return s;
    return GuardEncode(word.c_str(), [&] {
        // Without a conversion the caller's picture is encoded directly, sparing the memory of a
        // second copy.
        if (!NeedsSrgb(*row, image))
            return row->encode(image, opt, out);
        // The format cannot say what colours the pixels mean: make them sRGB's.
        Image srgb;
        // The source is const, so the conversion works on a clone; running out of memory here
        // fails the encode and leaves the source unchanged.
        if (Status s = image.Clone(srgb); !s)
            return s;
        ConvertToSrgb(srgb);
        return row->encode(srgb, opt, out);
    });
}

// Encodes into `staged` and leaves the Commit to the caller. The checks Encode makes are made here
// first, so a refusal comes before StageFile is called.
Status StageSave(const Image& image, const std::string& path, ImageType type,
                 const EncodeOptions& opt, const std::atomic<bool>* cancel, StagedFile& staged)
{
    const FormatRow* row = FindFormat(type);
    if (!row || !row->encode)
        return Status::Fail(ErrorCode::Unsupported, "image: no output format was given");
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt,
                            std::string(FormatWord(type)) + ": no picture to write");
    // Before the temporary file exists: a picture the encoder cannot take must not reach it
    // (libjxl aborts the process when it runs out of memory).
    if (row->fitsEncoder)
        if (Status s = row->fitsEncoder(image.Width(), image.Height()); !s)
            return s;
    EncodeOptions withCancel = opt;
    // A flag already set in the options wins for the encoder; StageFile gets `cancel` in either
    // case.
    if (!withCancel.cancel)
        withCancel.cancel = cancel;
    return StageFile(
        path, FormatWord(type),
        [&](ByteWriter& out) { return Encode(image, type, withCancel, out); }, cancel, staged);
}

Status SaveFile(const Image& image, const std::string& path, ImageType type,
                const EncodeOptions& opt, const std::atomic<bool>* cancel)
{
    StagedFile staged;
    // Any staging failure, cancellation included, returns before Commit.
    if (Status s = StageSave(image, path, type, opt, cancel, staged); !s)
        return s;
    return staged.Commit();
}

}  // namespace imaging
