// SPDX-License-Identifier: GPL-3.0-or-later
// Seekable byte sinks for the encoders: one in memory, one on a file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// Little-endian integers into a header being built.
inline void StoreU16LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v)
{
    StoreU16LE(p, v & 0xffff);
    StoreU16LE(p + 2, v >> 16);
}

// What an encoder writes to. Seek and Read exist for the codec libraries that
// patch earlier bytes (TIFF directories, JPEG 2000 box lengths).
class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Writes n bytes at the current position; false when the sink refused them.
    virtual bool Write(const void* src, size_t n) = 0;
    // Moves the position; writing past the end grows the sink.
    virtual bool Seek(uint64_t pos) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t Size() const = 0;
    // Reads back up to n bytes written earlier; returns how many were read.
    virtual size_t Read(void* dst, size_t n) = 0;
    // Pushes buffered bytes down; false on failure, also when any earlier write failed.
    virtual bool Flush() { return true; }
    // Why the sink refused bytes, in the system's words ("No space left on device"); empty
    // when it refused nothing or has no reason to give.
    virtual std::string FailureReason() const { return {}; }
};

// ": " and the sink's reason for refusing bytes, or nothing: encoders append it to the place
// where their write failed ("pcx: cannot write row 89 of 3391: No space left on device").
std::string WriteFailureText(const ByteWriter& out);

class MemoryWriter final : public ByteWriter {
public:
    bool Write(const void* src, size_t n) override;
    bool Seek(uint64_t pos) override;
    uint64_t Tell() const override { return m_pos; }
    uint64_t Size() const override { return m_bytes.size(); }
    size_t Read(void* dst, size_t n) override;

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_pos = 0;
};

// Writes to a file descriptor it does not own (opened for reading and writing, so that reads
// work too), through a buffer of its own. The first refused write, flush or read-back makes
// every later Write and Flush fail as well: bytes that did not reach the file are never
// forgotten by a later success. With `cancel`, a write after the flag is set fails with
// "Operation canceled".
class FileWriter final : public ByteWriter {
public:
    explicit FileWriter(int fd, const std::atomic<bool>* cancel = nullptr);
    bool Write(const void* src, size_t n) override;
    bool Seek(uint64_t pos) override;
    uint64_t Tell() const override { return m_pos; }
    uint64_t Size() const override;
    size_t Read(void* dst, size_t n) override;
    bool Flush() override;
    std::string FailureReason() const override;
    // True once anything was refused.
    bool Failed() const { return m_error != 0; }

private:
    bool Refuse(int error);
    bool Drain();
    bool WriteAt(const uint8_t* src, size_t n, uint64_t pos);

    int m_fd;
    const std::atomic<bool>* m_cancel;
    std::vector<uint8_t> m_buffer;  // bytes for the file from m_bufferStart on
    uint64_t m_bufferStart = 0;
    uint64_t m_pos = 0;
    uint64_t m_fileSize = 0;  // what reached the file, holes included
    int m_error = 0;          // errno of the first refusal; 0 while all is well
};

}  // namespace imaging
