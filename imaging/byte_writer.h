// Seekable byte sinks for the encoders: one in memory, one on a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace imaging {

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
    // Pushes buffered bytes down; false on failure.
    virtual bool Flush() { return true; }
};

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

// Writes to a stdio stream it does not own (opened "w+b" so that reads work too).
class FileWriter final : public ByteWriter {
public:
    explicit FileWriter(std::FILE* file) : m_file(file) {}
    bool Write(const void* src, size_t n) override;
    bool Seek(uint64_t pos) override;
    uint64_t Tell() const override;
    uint64_t Size() const override;
    size_t Read(void* dst, size_t n) override;
    bool Flush() override;

private:
    std::FILE* m_file;
    bool m_lastWasWrite = true;  // stdio needs a seek between a write and a read
};

}  // namespace imaging
