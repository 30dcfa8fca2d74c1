// SPDX-License-Identifier: GPL-3.0-or-later
// OpenJPEG's side of the JPEG 2000 codec: its messages, and the one stream set-up through which
// it reads a file from memory and writes one to a ByteWriter.
#include <algorithm>
#include <cstring>

#include "imaging/jpeg2000_internal.h"

namespace imaging::jpeg2000 {

namespace {

void OnOpenJpegError(const char* text, void* user)
{
    // `user` is the LibraryMessages whose address RouteMessages registered with this handler.
    static_cast<LibraryMessages*>(user)->Keep(text);
}

void OnOpenJpegQuiet(const char*, void*)
{
}

// The callbacks OpenJPEG reads through, over a StreamSource.
OPJ_SIZE_T ReadSource(void* dst, OPJ_SIZE_T n, void* user)
{
    auto* src = static_cast<StreamSource*>(user);
    // OpenJPEG takes -1, not 0, as the end of the stream. With size 100 and pos 90, a request for
    // 64 bytes copies 10 and leaves pos at 100; the next call returns -1.
    if (src->pos >= src->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t count = std::min<uint64_t>(n, src->size - src->pos);
    std::memcpy(dst, src->data + src->pos, count);
    src->pos += count;
    return static_cast<OPJ_SIZE_T>(count);
}

// A skip back past the start fails and leaves pos alone; a skip past the end fails but moves pos
// to the end, so the next read reports the end.
OPJ_OFF_T SkipSource(OPJ_OFF_T n, void* user)
{
    auto* src = static_cast<StreamSource*>(user);
    if (n < 0) {
        if (uint64_t(-n) > src->pos)
            return -1;
        src->pos -= uint64_t(-n);
        return n;
    }
    // Compared with what remains rather than by adding n to pos, so the sum cannot wrap; this
    // relies on pos <= size, which the three callbacks keep.
    if (uint64_t(n) > src->size - src->pos) {
        src->pos = src->size;
        return -1;
    }
    src->pos += uint64_t(n);
    return n;
}

OPJ_BOOL SeekSource(OPJ_OFF_T pos, void* user)
{
    auto* src = static_cast<StreamSource*>(user);
    // A position equal to size is accepted; the next read then returns -1.
    if (pos < 0 || uint64_t(pos) > src->size)
        return OPJ_FALSE;
    src->pos = uint64_t(pos);
    return OPJ_TRUE;
}

// The sink OpenJPEG writes through.
OPJ_SIZE_T WriteSink(void* src, OPJ_SIZE_T n, void* user)
{
    return WriteFromLibrary(*static_cast<ByteWriter*>(user), src, n) ? n
                                                                     : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipSink(OPJ_OFF_T n, void* user)
{
    auto* sink = static_cast<ByteWriter*>(user);
    const uint64_t here = sink->Tell();
    if (n < 0 && uint64_t(-n) > here)
        return -1;
    // A negative n wraps when converted and the addition wraps it back: from 100, n = -30 gives
    // 70. The check above keeps the result from falling below zero.
    return sink->Seek(here + uint64_t(n)) ? n : -1;
}

OPJ_BOOL SeekSink(OPJ_OFF_T pos, void* user)
{
    return pos >= 0 && static_cast<ByteWriter*>(user)->Seek(uint64_t(pos)) ? OPJ_TRUE : OPJ_FALSE;
}

// A stream in 64 KiB steps through the given callbacks; null without memory.
opj_stream_t* CreateStream(bool isInput, void* user, uint64_t length, opj_stream_read_fn read,
                           opj_stream_write_fn write, opj_stream_skip_fn skip,
                           opj_stream_seek_fn seek)
{
    opj_stream_t* stream = opj_stream_create(64 << 10, isInput ? OPJ_TRUE : OPJ_FALSE);
    if (!stream)
        return nullptr;
    if (read)
        opj_stream_set_read_function(stream, read);
    if (write)
        opj_stream_set_write_function(stream, write);
    opj_stream_set_skip_function(stream, skip);
    opj_stream_set_seek_function(stream, seek);
    // No free function is given, so destroying the stream leaves `user` to its owner.
    opj_stream_set_user_data(stream, user, nullptr);
    if (isInput)
        opj_stream_set_user_data_length(stream, length);
    return stream;
}

}  // namespace

void RouteMessages(opj_codec_t* codec, LibraryMessages& messages)
{
    opj_set_info_handler(codec, OnOpenJpegQuiet, nullptr);
    opj_set_warning_handler(codec, OnOpenJpegQuiet, nullptr);
    opj_set_error_handler(codec, OnOpenJpegError, &messages);
}

Status OpenReadStream(const uint8_t* data, size_t size, OpenJpegObjects& o)
{
    // The stream keeps the address of o.source, so `o` must stay where it is while the stream is
    // in use. An earlier o.stream would be overwritten without being destroyed.
    o.source = StreamSource{data, size, 0};
    o.stream = CreateStream(true, &o.source, size, ReadSource, nullptr, SkipSource, SeekSource);
    if (!o.stream)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the stream");
    return Status::Ok();
}

Status OpenWriteStream(ByteWriter& out, OpenJpegObjects& o)
{
    // The writer itself is the callbacks' user data; the length 0 goes unused for output.
    o.stream = CreateStream(false, &out, 0, nullptr, WriteSink, SkipSink, SeekSink);
    if (!o.stream)
        return Status::Fail(ErrorCode::OutOfMemory, "jpeg2000: no memory for the stream");
    return Status::Ok();
}

}  // namespace imaging::jpeg2000
