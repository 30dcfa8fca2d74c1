// SPDX-License-Identifier: GPL-3.0-or-later
// What every codec shares: the guard that turns a failed allocation into a Status, the
// messages of the codec libraries, and writes that a C library's callback may make.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "imaging/byte_writer.h"
#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging {

// The JPEG quality of EncodeOptions' default, for JPEG files and JPEG in TIFF alike: where
// artefacts become hard to see in photographs.
constexpr int kDefaultJpegQuality = 90;

// Runs `decode` into `out`, which starts empty and stays empty unless it returns Ok. A failed
// allocation becomes OutOfMemory ("<format>: out of memory while decoding"). Never throws
// std::bad_alloc.
template <typename Decode> Status GuardDecode(const char* format, Image& out, Decode&& decode)
{
    out.Clear();
    try {
        Status s = std::forward<Decode>(decode)();
        if (!s)
            out.Clear();
        return s;
    } catch (const std::bad_alloc&) {
        out.Clear();
        return Status::Fail(ErrorCode::OutOfMemory,
                            std::string(format) + ": out of memory while decoding");
    }
}

// Runs `encode`; a failed allocation becomes OutOfMemory ("<format>: out of memory while
// encoding"). Never throws std::bad_alloc.
template <typename Encode> Status GuardEncode(const char* format, Encode&& encode)
{
    try {
        return std::forward<Encode>(encode)();
    } catch (const std::bad_alloc&) {
        return Status::Fail(ErrorCode::OutOfMemory,
                            std::string(format) + ": out of memory while encoding");
    }
}

// TooLarge when a side passes an encoder's limit: "<format>: 70000 x 10 pixels exceeds the
// format's limit of 65500 pixels a side" (`whose` says whose limit it is).
Status CheckSides(const char* format, uint32_t width, uint32_t height, uint64_t maxSide,
                  const char* whose = "the format's");

// ByteWriter::Write for the write callbacks of the codec libraries, which must not let an
// exception pass through their C frames: false also when the sink could not grow.
bool WriteFromLibrary(ByteWriter& out, const void* src, size_t n);

// What a codec library says about one file. Only its first error is kept: later ones are
// usually consequences of it.
class LibraryMessages {
public:
    // Keeps `text` when it is the first, without trailing white space; never throws.
    void Keep(const char* text);
    bool Empty() const { return m_first.empty(); }
    const std::string& First() const { return m_first; }
    void Clear() { m_first.clear(); }

private:
    std::string m_first;
};

// "<format>: <what> (<the library's first error>)", or without the parenthesis when the library
// said nothing.
Status LibraryFail(const char* format, ErrorCode code, const std::string& what,
                   const LibraryMessages& messages);

// A library's sentence made to start a message of ours: "Not a JPEG file" -> "not a JPEG
// file"; a word in capitals at the start ("IHDR") is kept.
std::string LowerFirst(std::string text);

}  // namespace imaging
