// The partial-block buffer of the block hashes (SHA-1, SHA-512): whole blocks
// go to the compression function straight from the caller's data, the rest
// waits here; Pad applies the Merkle-Damgard padding.
#pragma once

#include <cstddef>
#include <cstring>

#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

template <unsigned int BlockSize>
class HashBlockBuffer {
public:
    HashBlockBuffer() : m_used(0) { std::memset(m_block, 0, sizeof(m_block)); }

    void Reset() { m_used = 0; }

    void Wipe()
    {
        SecureWipe(m_block, sizeof(m_block));
        SecureWipe(&m_used, sizeof(m_used));
    }

    template <class Compress>
    void Feed(const unsigned char* p, std::size_t length, Compress compress)
    {
        if (m_used != 0) {
            std::size_t take = BlockSize - m_used;
            if (take > length) take = length;
            std::memcpy(m_block + m_used, p, take);
            m_used += static_cast<unsigned int>(take);
            p += take;
            length -= take;
            if (m_used < BlockSize) return;
            compress(m_block);
            m_used = 0;
        }
        while (length >= BlockSize) {
            compress(p);
            p += BlockSize;
            length -= BlockSize;
        }
        if (length != 0) {
            std::memcpy(m_block, p, length);
            m_used = static_cast<unsigned int>(length);
        }
    }

    // Appends 0x80 and zeros up to the length field at the end of the last
    // block and returns where the field goes; the caller writes it and
    // compresses Block().
    template <class Compress>
    unsigned char* Pad(unsigned int lengthFieldSize, Compress compress)
    {
        m_block[m_used++] = 0x80;
        if (m_used > BlockSize - lengthFieldSize) {
            std::memset(m_block + m_used, 0, BlockSize - m_used);
            compress(m_block);
            m_used = 0;
        }
        std::memset(m_block + m_used, 0, BlockSize - lengthFieldSize - m_used);
        m_used = 0;
        return m_block + BlockSize - lengthFieldSize;
    }

    const unsigned char* Block() const { return m_block; }

private:
    unsigned char m_block[BlockSize];
    unsigned int m_used;
};

}  // namespace Crypto
}  // namespace LCommon
