// SPDX-License-Identifier: GPL-3.0-or-later
// Byte sinks that refuse writes, for testing how encoders report a failing output.
#pragma once

#include <cstring>
#include <string>

#include "imaging/byte_writer.h"

namespace testsupport {

class RefusingWriter final : public imaging::ByteWriter {
public:
    bool Write(const void*, size_t) override { return false; }
    bool Seek(uint64_t) override { return false; }
    uint64_t Tell() const override { return 0; }
    uint64_t Size() const override { return 0; }
    size_t Read(void*, size_t) override { return 0; }
};

// A sink in memory that takes the first `capacity` bytes of the file and refuses every write
// reaching beyond them, and everything after the first refusal, as a full disk does. Its
// reason is the system's text for `error`.
class FullDiskWriter final : public imaging::ByteWriter {
public:
    FullDiskWriter(uint64_t capacity, int error) : m_capacity(capacity), m_error(error) {}
    bool Write(const void* src, size_t n) override
    {
        if (m_refused || m_bytes.Tell() + n > m_capacity) {
            m_refused = true;
            return false;
        }
        return m_bytes.Write(src, n);
    }
    bool Seek(uint64_t pos) override { return m_bytes.Seek(pos); }
    uint64_t Tell() const override { return m_bytes.Tell(); }
    uint64_t Size() const override { return m_bytes.Size(); }
    size_t Read(void* dst, size_t n) override { return m_bytes.Read(dst, n); }
    bool Flush() override { return !m_refused; }
    std::string FailureReason() const override
    {
        return m_refused ? std::strerror(m_error) : std::string();
    }
    bool Refused() const { return m_refused; }

private:
    imaging::MemoryWriter m_bytes;
    uint64_t m_capacity;
    int m_error;
    bool m_refused = false;
};

}  // namespace testsupport
