// Little-endian reads of a file's bytes for winsim's image readers; every
// read is checked against the file's size, so a damaged or hostile image can
// never make one read outside it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <winsim/Volume.h>

namespace winsim {

class ImageBytes {
public:
    // Over bytes in memory.
    explicit ImageBytes(const std::vector<unsigned char>& bytes)
        : m_data(bytes.data()), m_stored(bytes.size()), m_size(bytes.size())
    {
    }
    // Over a file's contents: `size` bytes, those past the stored data zeros.
    explicit ImageBytes(const FileNode& file) : m_data(file.data.data()), m_stored(file.data.size()), m_size(file.size)
    {
    }

    std::uint64_t Size() const { return m_size; }

    // False, and nothing read, unless all `count` bytes lie inside.
    bool Bytes(std::uint64_t offset, std::uint64_t count, unsigned char* out) const
    {
        if (offset > m_size || count > m_size - offset) {
            return false;
        }
        const std::uint64_t fromData = offset < m_stored ? std::min(count, m_stored - offset) : 0;
        if (fromData != 0) {
            std::memcpy(out, m_data + offset, static_cast<std::size_t>(fromData));
        }
        std::memset(out + fromData, 0, static_cast<std::size_t>(count - fromData));
        return true;
    }

    bool Read16(std::uint64_t offset, std::uint32_t& value) const
    {
        unsigned char bytes[2];
        if (!Bytes(offset, 2, bytes)) {
            return false;
        }
        value = bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8);
        return true;
    }

    bool Read32(std::uint64_t offset, std::uint32_t& value) const
    {
        unsigned char bytes[4];
        if (!Bytes(offset, 4, bytes)) {
            return false;
        }
        value = bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8) | (static_cast<std::uint32_t>(bytes[2]) << 16) |
                (static_cast<std::uint32_t>(bytes[3]) << 24);
        return true;
    }

    // The field, or 0 when it does not lie wholly inside: for readers to
    // whom a missing field and a zero one mean the same.
    std::uint32_t Field16(std::uint64_t offset) const
    {
        std::uint32_t value = 0;
        return Read16(offset, value) ? value : 0;
    }

    std::uint32_t Field32(std::uint64_t offset) const
    {
        std::uint32_t value = 0;
        return Read32(offset, value) ? value : 0;
    }

private:
    const unsigned char* m_data;
    std::uint64_t m_stored;
    std::uint64_t m_size;
};

}  // namespace winsim
