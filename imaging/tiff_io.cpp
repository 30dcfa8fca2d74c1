// SPDX-License-Identifier: GPL-3.0-or-later
// libtiff's side of the TIFF codec: its messages, and the client procedures through which it
// reads a file from memory or from its descriptor and writes one to a ByteWriter.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "imaging/byte_writer.h"
#include "imaging/limits.h"
#include "imaging/tiff_internal.h"

namespace imaging::tiff {

namespace {

// The name libtiff gives the data in its messages; left out of ours.
constexpr const char* kTiffName = "tiff data";

int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* messages = static_cast<LibraryMessages*>(user);
    if (!messages->Empty())
        return 1;
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    char withModule[sizeof text + 100];
    if (module && *module && std::strcmp(module, kTiffName) != 0) {
        std::snprintf(withModule, sizeof withModule, "%s: %s", module, text);
        messages->Keep(withModule);
    } else {
        messages->Keep(text);
    }
    return 1;  // handled: nothing reaches the process-wide handlers, nothing is printed
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The client procedures libtiff reads through, over a TiffSource.
tmsize_t ReadSource(thandle_t handle, void* dst, tmsize_t n)
{
    auto* src = static_cast<TiffSource*>(handle);
    if (n <= 0 || src->pos >= src->size)
        return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), src->size - src->pos);
    std::memcpy(dst, src->data + src->pos, count);
    src->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

// libtiff's seek on a source of `size` bytes read from `pos`.
toff_t Seek(uint64_t& pos, uint64_t size, toff_t offset, int whence)
{
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = pos;
    else if (whence == SEEK_END)
        base = size;
    uint64_t target = 0;
    if (!CheckedAdd(base, offset, target) || target > (uint64_t{1} << 62))
        return static_cast<toff_t>(-1);
    pos = target;
    return target;
}

toff_t SeekSource(thandle_t handle, toff_t offset, int whence)
{
    auto* src = static_cast<TiffSource*>(handle);
    return Seek(src->pos, src->size, offset, whence);
}

int CloseSource(thandle_t)
{
    return 0;
}
toff_t SizeOfSource(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}

// Lets libtiff read strips in place. It maps read-only files only, so the bytes are not written.
int MapSource(thandle_t handle, void** base, toff_t* size)
{
    auto* src = static_cast<TiffSource*>(handle);
    *base = const_cast<uint8_t*>(src->data);
    *size = src->size;
    return 1;
}

void UnmapSource(thandle_t, void*, toff_t)
{
}

// The client procedures libtiff reads a file through, over a TiffFileSource.
tmsize_t ReadFile(thandle_t handle, void* dst, tmsize_t n)
{
    auto* src = static_cast<TiffFileSource*>(handle);
    if (n <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(dst);
    uint64_t done = 0;
    while (done < uint64_t(n)) {
        const ssize_t got =
            ::pread(src->fd, out + done, size_t(uint64_t(n) - done), off_t(src->pos + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            src->error = errno;
            return -1;
        }
        if (got == 0)
            break;
        done += uint64_t(got);
    }
    if (done < uint64_t(n) && src->pos + done < src->size)
        src->cut = true;
    src->pos += done;
    return static_cast<tmsize_t>(done);
}

toff_t SeekFile(thandle_t handle, toff_t offset, int whence)
{
    auto* src = static_cast<TiffFileSource*>(handle);
    return Seek(src->pos, src->size, offset, whence);
}

toff_t SizeOfFile(thandle_t handle)
{
    return static_cast<TiffFileSource*>(handle)->size;
}

// The client procedures libtiff writes through.
tmsize_t ReadSink(thandle_t handle, void* dst, tmsize_t n)
{
    if (n <= 0)
        return 0;
    return static_cast<tmsize_t>(
        static_cast<ByteWriter*>(handle)->Read(dst, static_cast<size_t>(n)));
}

tmsize_t WriteSink(thandle_t handle, void* src, tmsize_t n)
{
    if (n <= 0)
        return 0;
    return WriteFromLibrary(*static_cast<ByteWriter*>(handle), src, static_cast<size_t>(n)) ? n
                                                                                            : -1;
}

toff_t SeekSink(thandle_t handle, toff_t offset, int whence)
{
    auto* sink = static_cast<ByteWriter*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = sink->Tell();
    else if (whence == SEEK_END)
        base = sink->Size();
    uint64_t target = 0;
    if (!CheckedAdd(base, offset, target) || !sink->Seek(target))
        return static_cast<toff_t>(-1);
    return target;
}

int CloseSink(thandle_t)
{
    return 0;
}
toff_t SizeOfSink(thandle_t handle)
{
    return static_cast<ByteWriter*>(handle)->Size();
}
int NoMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t)
{
}

}  // namespace

tmsize_t LibraryAllocationCap(uint64_t maxPixels)
{
    uint64_t cap = 0;
    if (!CheckedMul(maxPixels, 8, cap))
        cap = ~uint64_t{0};
    cap = std::clamp<uint64_t>(cap, uint64_t{64} << 20, uint64_t{2} << 30);
    return static_cast<tmsize_t>(cap);
}

TIFFOpenOptions* MakeOptions(LibraryMessages& messages, tmsize_t allocationCap)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &messages);
    if (allocationCap > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, allocationCap);
    return options;
}

TIFF* OpenSource(TiffSource& source, TIFFOpenOptions* options)
{
    return TIFFClientOpenExt(kTiffName, "r", &source, ReadSource, RefuseWrite, SeekSource,
                             CloseSource, SizeOfSource, MapSource, UnmapSource, options);
}

TIFF* OpenFileSource(TiffFileSource& source, TIFFOpenOptions* options)
{
    // "m": libtiff is not to map the file, as it would otherwise ask to.
    return TIFFClientOpenExt(kTiffName, "rm", &source, ReadFile, RefuseWrite, SeekFile, CloseSource,
                             SizeOfFile, NoMap, NoUnmap, options);
}

TIFF* OpenSink(ByteWriter& out, const char* mode, TIFFOpenOptions* options)
{
    return TIFFClientOpenExt(kTiffName, mode, &out, ReadSink, WriteSink, SeekSink, CloseSink,
                             SizeOfSink, NoMap, NoUnmap, options);
}

}  // namespace imaging::tiff
