// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/child_decode.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "imaging/limits.h"

// OpenMP's runtime, when a library brought it: the child keeps to one thread (see below).
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace imaging {

namespace {

// The child's report, written to a memory file: the status, the sizes, then each part as a
// length and its bytes.
class ReportWriter {
public:
    // The descriptor stays the caller's to close.
    explicit ReportWriter(int fd) : m_fd(fd) {}
    bool Number(uint64_t value) { return Bytes(&value, sizeof value); }
    // Loops because write may take only part of a large block; a return of 0 counts as failure, so
    // the loop cannot spin without progress.
    bool Bytes(const void* data, size_t size)
    {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(m_fd, at, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
            size -= size_t(n);
        }
        return true;
    }
    // An 8-byte length goes ahead of the bytes, so a 10-byte message takes 18 bytes and an empty
    // part takes 8.
    bool Part(const void* data, size_t size) { return Number(size) && Bytes(data, size); }

private:
    int m_fd;
};

// Walks the report in the order WriteReport wrote it. m_at never passes m_size, which keeps the
// subtraction in the checks from wrapping. A failed Part may already have consumed its length, so
// reading cannot resume after a failure.
class ReportReader {
public:
    ReportReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Number(uint64_t& value) { return Bytes(&value, sizeof value); }
    bool Bytes(void* out, size_t size)
    {
        // Compares with what is left instead of adding to m_at, since a huge size could overflow
        // the sum. With 100 bytes and m_at at 96, an 8-byte number is refused because only 4
        // remain.
        if (size > m_size - m_at)
            return false;
        std::memcpy(out, m_data + m_at, size);
        m_at += size;
        return true;
    }
    template <class Bytes> bool Part(Bytes& out)
    {
        uint64_t size = 0;
        // The length is checked before assign, so a garbled one cannot ask for a huge allocation.
        if (!Number(size) || size > m_size - m_at)
            return false;
        out.assign(m_data + m_at, m_data + m_at + size);
        m_at += size;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// ReadReport must read these fields in the same order. Numbers go out as raw 64-bit values, which
// both sides agree on because the child is a fork of the same program. Pixels and alpha carry no
// length: the reader works it out from the sizes sent before them. Metadata follows even when
// there is no picture.
bool WriteReport(int fd, const Status& status, const Image& image)
{
    ReportWriter w(fd);
    const Metadata& meta = image.Meta();
    bool ok = w.Number(uint64_t(status.Code())) &&
              w.Part(status.Message().data(), status.Message().size()) &&
              w.Number(image.IsValid() ? 1 : 0);
    if (ok && image.IsValid()) {
        ok = w.Number(image.Width()) && w.Number(image.Height()) && w.Number(image.SourceWidth()) &&
             w.Number(image.SourceHeight()) && w.Number(image.HasAlpha() ? 1 : 0) &&
             w.Bytes(image.Pixels(), image.RowBytes() * image.Height()) &&
             (!image.HasAlpha() ||
              w.Bytes(image.AlphaRow(0), size_t{image.Width()} * image.Height()));
    }
    return ok && w.Part(meta.iccProfile.data(), meta.iccProfile.size()) &&
           w.Part(meta.exif.data(), meta.exif.size()) && w.Part(meta.xmp.data(), meta.xmp.size()) &&
           w.Part(meta.note.data(), meta.note.size());
}

// Rebuilds the child's picture in `out`. The child's own failure is returned only after the whole
// report has been read, so a truncated report counts as garbled whatever code it starts with.
Status ReadReport(const uint8_t* data, size_t size, const char* word, Image& out)
{
    const Status garbled =
        Status::Fail(ErrorCode::Corrupt, std::string(word) + ": the decoder's report is garbled");
    ReportReader r(data, size);
    uint64_t code = 0, valid = 0;
    std::string message;
    // The code is range-checked here because it is cast to ErrorCode further down.
    if (!r.Number(code) || code > uint64_t(ErrorCode::Invalid) || !r.Part(message) ||
        !r.Number(valid))
        return garbled;
    if (valid) {
        uint64_t width = 0, height = 0, sourceWidth = 0, sourceHeight = 0, alpha = 0;
        if (!r.Number(width) || !r.Number(height) || !r.Number(sourceWidth) ||
            !r.Number(sourceHeight) || !r.Number(alpha) || width > kMaxSide || height > kMaxSide)
            return garbled;
        // A failed allocation in this process returns its own status, since the report itself is
        // not at fault.
        if (Status s = out.Allocate(uint32_t(width), uint32_t(height), alpha != 0, UINT64_MAX); !s)
            return s;
        out.SetSourceSize(uint32_t(sourceWidth), uint32_t(sourceHeight));
        if (!r.Bytes(out.Pixels(), out.RowBytes() * out.Height()) ||
            (alpha && !r.Bytes(out.AlphaRow(0), size_t{out.Width()} * out.Height()))) {
            out.Clear();
            return garbled;
        }
    }
    Metadata& meta = out.Meta();
    if (!r.Part(meta.iccProfile) || !r.Part(meta.exif) || !r.Part(meta.xmp) || !r.Part(meta.note)) {
        out.Clear();
        return garbled;
    }
    // A decode that failed may still have sent a partial picture; it is dropped, so an error never
    // comes with pixels.
    if (code != uint64_t(ErrorCode::None)) {
        out.Clear();
        return Status::Fail(ErrorCode(code), message);
    }
    // Success without a picture contradicts itself and is treated as a broken report.
    if (!out.IsValid())
        return garbled;
    return Status::Ok();
}

}  // namespace

// The child decodes into its own copy of memory, so nothing it does reaches `out` directly; its
// result comes back through a memory file that both processes hold open. The parent polls until
// the child ends, then maps that file and parses it.
Status DecodeInChild(const std::function<Status(Image&)>& decode, const DecodeOptions& opt,
                     const char* word, Image& out)
{
    out.Clear();
    const std::string what = word;
    const int fd = memfd_create("decoded-picture", MFD_CLOEXEC);
    if (fd < 0)
        return Status::Fail(ErrorCode::Io,
                            what + ": no memory file for the decoder: " + std::strerror(errno));
    const pid_t child = fork();
    if (child < 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(fd);
        return Status::Fail(ErrorCode::OutOfMemory,
                            what + ": the decoder cannot start: " + std::strerror(error));
    }
    if (child == 0) {
        // Only the forking thread lives on here: a thread pool the runtime kept for the parent
        // has none of its threads, so the child's work stays on this one.
        if (omp_set_num_threads)
            omp_set_num_threads(1);
        // The library's own complaints (and a fault's report) would only garble the program's.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        Image image;
        const Status status = decode(image);
        // Exit status 0 means that the report was written whole, not that the decode succeeded: a
        // refused file also exits with 0 and carries its reason in the report. _exit also leaves
        // the stdio buffers copied from the parent unflushed, which would otherwise print their
        // contents twice.
        _exit(WriteReport(fd, status, image) ? 0 : 1);
    }
    int waited = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leaves the loop free to look at the
        // cancel flag between naps.
        const pid_t done = waitpid(child, &waited, WNOHANG);
        if (done == child)
            break;
        // waitpid fails this way when there is no such child left to wait for, for example because
        // it was already reaped elsewhere. Its exit status is then unknown, so the report is not
        // read.
        if (done < 0 && errno != EINTR) {
            close(fd);
            return Status::Fail(ErrorCode::Library, what + ": the decoder was lost");
        }
        if (opt.IsCancelled()) {
            kill(child, SIGKILL);
            // The killed child still has to be waited for, or it would stay behind as a zombie.
            // This wait may block, as SIGKILL cannot be caught or ignored.
            while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
            }
            close(fd);
            return Status::Fail(ErrorCode::Cancelled, what + ": cancelled");
        }
        const timespec pause = {0, 500 * 1000};  // half a millisecond
        nanosleep(&pause, nullptr);
    }
    // Checked before the report is touched, since a child that died midway may have left half of
    // one. A child that could not write its report shows up here as "exit status 1".
    if (!WIFEXITED(waited) || WEXITSTATUS(waited) != 0) {
        close(fd);
        const std::string why = WIFSIGNALED(waited)
                                    ? "signal " + std::to_string(WTERMSIG(waited))
                                    : "exit status " + std::to_string(WEXITSTATUS(waited));
        return Status::Fail(ErrorCode::Corrupt,
                            what + ": the decoder failed on this file (" + why + ")");
    }
    // The end offset is the report's length. The child's writes moved the shared file offset, but
    // no rewind is needed because mmap counts from the start of the file. An empty file skips
    // mmap, which rejects a length of 0.
    const off_t size = lseek(fd, 0, SEEK_END);
    void* mapped =
        size > 0 ? mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    // The mapping outlives the descriptor, so closing here covers both outcomes.
    close(fd);
    if (mapped == MAP_FAILED)
        return Status::Fail(ErrorCode::Corrupt, what + ": the decoder reported nothing");
    // ReadReport copies what it needs into `out` and the status, so the mapping can go right
    // after.
    const Status status = ReadReport(static_cast<const uint8_t*>(mapped), size_t(size), word, out);
    munmap(mapped, size_t(size));
    return status;
}

}  // namespace imaging
