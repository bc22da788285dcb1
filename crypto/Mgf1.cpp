#include "crypto/Mgf1.h"

#include <cstdint>

#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

void Mgf1::ApplyMask(Sha1& hash, const unsigned char* seed, std::size_t seedLength, unsigned char* target,
                     std::size_t length)
{
    unsigned char block[Sha1::DigestSize];
    std::uint32_t counter = 0;
    std::size_t done = 0;
    hash.Reset();
    while (done < length) {
        const unsigned char c[4] = {static_cast<unsigned char>(counter >> 24), static_cast<unsigned char>(counter >> 16),
                                    static_cast<unsigned char>(counter >> 8), static_cast<unsigned char>(counter)};
        hash.Update(seed, seedLength);
        hash.Update(c, sizeof(c));
        hash.Finish(block);
        for (std::size_t i = 0; i < Sha1::DigestSize && done < length; ++i, ++done) {
            target[done] ^= block[i];
        }
        ++counter;
    }
    SecureWipe(block, sizeof(block));
}

}  // namespace Crypto
}  // namespace LCommon
