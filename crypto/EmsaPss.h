// EMSA-PSS encoding and verification (RFC 3447, 9.1.1 and 9.1.2) with SHA-512
// as the message hash, MGF1 over SHA-1 as the mask function and trailer 0xBC.
#pragma once

#include <cstddef>

#include "crypto/Sha1.h"
#include "crypto/Sha512.h"

namespace LCommon {
namespace Crypto {

class EmsaPss {
public:
    enum { HashSize = Sha512::DigestSize, MaxEncodedSize = 520 };

    // Encoded-message length for emBits.
    static std::size_t EncodedSize(std::size_t emBits) { return (emBits + 7) / 8; }

    // Writes EncodedSize(emBits) bytes to em. False when the encoded message
    // is too short for hash and salt ("encoding error").
    static bool Encode(const unsigned char messageHash[HashSize], const unsigned char* salt, std::size_t saltLength,
                       std::size_t emBits, unsigned char* em, Sha512& hash, Sha1& maskHash);

    // "consistent" (true) or "inconsistent" (false) for em of EncodedSize(emBits) bytes.
    static bool Verify(const unsigned char messageHash[HashSize], const unsigned char* em, std::size_t emBits,
                       std::size_t saltLength, Sha512& hash, Sha1& maskHash);
};

}  // namespace Crypto
}  // namespace LCommon
