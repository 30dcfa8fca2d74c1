// Memory and file sinks for the encoders.
#include "imaging/byte_writer.h"

#include <cstring>

namespace imaging {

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
    if (m_pos >= m_bytes.size())
        return 0;
    const size_t count = std::min<uint64_t>(n, m_bytes.size() - m_pos);
    std::memcpy(dst, m_bytes.data() + m_pos, count);
    m_pos += count;
    return count;
}

bool FileWriter::Write(const void* src, size_t n)
{
    if (!m_lastWasWrite && std::fseek(m_file, 0, SEEK_CUR) != 0)
        return false;
    m_lastWasWrite = true;
    return std::fwrite(src, 1, n, m_file) == n;
}

bool FileWriter::Seek(uint64_t pos)
{
    return fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) == 0;
}

uint64_t FileWriter::Tell() const
{
    const off_t pos = ftello(m_file);
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

uint64_t FileWriter::Size() const
{
    const off_t here = ftello(m_file);
    if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(m_file);
    fseeko(m_file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

size_t FileWriter::Read(void* dst, size_t n)
{
    if (m_lastWasWrite && std::fseek(m_file, 0, SEEK_CUR) != 0)
        return 0;
    m_lastWasWrite = false;
    return std::fread(dst, 1, n, m_file);
}

bool FileWriter::Flush()
{
    return std::fflush(m_file) == 0;
}

}  // namespace imaging
