// SHA-1 (FIPS 180-4), fed incrementally. Used as the mask hash of MGF1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/HashBlockBuffer.h"

namespace LCommon {
namespace Crypto {

class Sha1 {
public:
    enum { DigestSize = 20, BlockSize = 64 };

    Sha1();
    ~Sha1();

    // Starts a new message.
    void Reset();
    void Update(const void* data, std::size_t length);
    // Writes the digest of the message fed since Reset and starts a new one.
    void Finish(unsigned char digest[DigestSize]);
    // Zeroes the whole state; Reset makes the object usable again.
    void Wipe();

    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

private:
    void Compress(const unsigned char* block);

    std::uint32_t m_state[5];
    std::uint64_t m_length;
    HashBlockBuffer<BlockSize> m_buffer;
};

}  // namespace Crypto
}  // namespace LCommon
