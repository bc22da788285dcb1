// SHA-512 (FIPS 180-4), fed incrementally. Hashes the signed message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/HashBlockBuffer.h"

namespace LCommon {
namespace Crypto {

class Sha512 {
public:
    enum { DigestSize = 64, BlockSize = 128 };

    Sha512();
    ~Sha512();

    // Starts a new message.
    void Reset();
    void Update(const void* data, std::size_t length);
    // Writes the digest of the message fed since Reset and starts a new one.
    void Finish(unsigned char digest[DigestSize]);
    // Zeroes the whole state; Reset makes the object usable again.
    void Wipe();

    Sha512(const Sha512&) = delete;
    Sha512& operator=(const Sha512&) = delete;

private:
    void Compress(const unsigned char* block);

    std::uint64_t m_state[8];
    // Message length in bytes as a 128-bit count (high, low).
    std::uint64_t m_lengthHigh;
    std::uint64_t m_lengthLow;
    HashBlockBuffer<BlockSize> m_buffer;
};

}  // namespace Crypto
}  // namespace LCommon
