// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and file sinks for the encoders.
#include "imaging/byte_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace imaging {

// Bytes at the end are appended; anywhere else they overwrite in place, after growing the vector
// if they reach past it. With 10 bytes held and the position at 8, writing 4 resizes to 12 and
// fills 8 to 11; from position 20, the gap 10 to 19 becomes zeros.
bool MemoryWriter::Write(const void* src, size_t n)
{
    if (n == 0)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (m_pos == m_bytes.size()) {
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);  // appending: no zero-fill first
    } else {
        const uint64_t end = m_pos + n;
        if (end > m_bytes.size())
            m_bytes.resize(end);
        std::memcpy(m_bytes.data() + m_pos, bytes, n);
    }
    m_pos += n;
    return true;
}

bool MemoryWriter::Seek(uint64_t pos)
{
    m_pos = pos;
    return true;
}

size_t MemoryWriter::Read(void* dst, size_t n)
{
    // Also catches a position sought past the end, where the subtraction below would wrap around.
    if (m_pos >= m_bytes.size())
        return 0;
    const size_t count = std::min<uint64_t>(n, m_bytes.size() - m_pos);
    std::memcpy(dst, m_bytes.data() + m_pos, count);
    m_pos += count;
    return count;
}

std::string WriteFailureText(const ByteWriter& out)
{
    const std::string reason = out.FailureReason();
    return reason.empty() ? std::string() : ": " + reason;
}

namespace {

// Large enough that a row of a wide picture is one system call, small enough not to matter.
constexpr size_t kFileBufferBytes = 256 * 1024;

}  // namespace

FileWriter::FileWriter(int fd, const std::atomic<bool>* cancel) : m_fd(fd), m_cancel(cancel)
{
    m_buffer.reserve(kFileBufferBytes);
}

// Keeps the first error only, so FailureReason names the cause and not a later consequence. An
// error of 0 is stored as EIO, because 0 in m_error means that nothing failed.
bool FileWriter::Refuse(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    return false;
}

bool FileWriter::WriteAt(const uint8_t* src, size_t n, uint64_t pos)
{
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (n > 0) {
        const ssize_t done = ::pwrite(m_fd, src, n, static_cast<off_t>(pos));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return Refuse(errno);
        if (done == 0)
            return Refuse(ENOSPC);  // no progress and no reason: the device is full
        src += done;
        n -= static_cast<size_t>(done);
        pos += static_cast<uint64_t>(done);
        m_fileSize = std::max(m_fileSize, pos);
    }
    return true;
}

// Leaves m_bufferStart at the place of the bytes just written, so the caller has to move it before
// buffering more. The buffer is emptied on failure too; m_error then keeps later writes from
// passing as complete.
bool FileWriter::Drain()
{
    if (m_error != 0)
        return false;
    const bool ok = WriteAt(m_buffer.data(), m_buffer.size(), m_bufferStart);
    m_buffer.clear();
    return ok;
}

bool FileWriter::Write(const void* src, size_t n)
{
    if (m_error != 0)
        return false;
    if (m_cancel && m_cancel->load(std::memory_order_relaxed))
        return Refuse(ECANCELED);
    if (n == 0)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(src);
    // The buffer holds one unbroken run of the file. After a Seek elsewhere the run has to go out
    // first, or the new bytes would land behind it instead of at m_pos.
    const bool follows = m_pos == m_bufferStart + m_buffer.size();
    if (!follows || m_buffer.size() + n > kFileBufferBytes) {
        if (!Drain())
            return false;
        m_bufferStart = m_pos;
    }
    // The buffer is empty by now, so a block this large goes straight to the file without
    // overtaking earlier bytes.
    if (n >= kFileBufferBytes) {
        if (!WriteAt(bytes, n, m_pos))
            return false;
        m_pos += n;
        m_bufferStart = m_pos;
        return true;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    m_pos += n;
    return true;
}

// Moves only the position; buffered bytes stay until a Write that does not follow them, a Read or
// a Flush.
bool FileWriter::Seek(uint64_t pos)
{
    if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    m_pos = pos;
    return true;
}

uint64_t FileWriter::Size() const
{
    return std::max(m_fileSize, m_bufferStart + m_buffer.size());
}

size_t FileWriter::Read(void* dst, size_t n)
{
    // pread sees only what reached the file, so pending bytes go down first.
    if (!Drain())
        return 0;
    m_bufferStart = m_pos;
    auto* bytes = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, bytes + done, n - done, static_cast<off_t>(m_pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Refuse(errno);
            break;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
        m_pos += static_cast<uint64_t>(got);
    }
    m_bufferStart = m_pos;
    return done;
}

bool FileWriter::Flush()
{
    if (!Drain())
        return false;
    m_bufferStart = m_pos;
    return true;
}

std::string FileWriter::FailureReason() const
{
    return m_error == 0 ? std::string() : std::string(std::strerror(m_error));
}

}  // namespace imaging
