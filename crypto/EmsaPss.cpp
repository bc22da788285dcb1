#include "crypto/EmsaPss.h"

#include <cstring>

#include "crypto/Mgf1.h"
#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

namespace {

const unsigned char kZeroPrefix[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kTrailer = 0xBC;

// H = Hash(0x00 x 8 || mHash || salt)
void HashPrime(Sha512& hash, const unsigned char* messageHash, const unsigned char* salt, std::size_t saltLength,
               unsigned char* out)
{
    hash.Reset();
    hash.Update(kZeroPrefix, sizeof(kZeroPrefix));
    hash.Update(messageHash, EmsaPss::HashSize);
    if (saltLength) hash.Update(salt, saltLength);
    hash.Finish(out);
}

// Mask of the bits above emBits in the leftmost byte of the encoded message.
unsigned char TopMask(std::size_t emLength, std::size_t emBits)
{
    const std::size_t excess = 8 * emLength - emBits;
    return static_cast<unsigned char>(0xFFu >> excess);
}

}  // namespace

bool EmsaPss::Encode(const unsigned char messageHash[HashSize], const unsigned char* salt, std::size_t saltLength,
                     std::size_t emBits, unsigned char* em, Sha512& hash, Sha1& maskHash)
{
    const std::size_t emLength = EncodedSize(emBits);
    if (emLength < HashSize + saltLength + 2) {
        return false;
    }
    const std::size_t dbLength = emLength - HashSize - 1;
    unsigned char* h = em + dbLength;
    HashPrime(hash, messageHash, salt, saltLength, h);

    // DB = PS || 0x01 || salt, then masked in place.
    std::memset(em, 0, dbLength - saltLength - 1);
    em[dbLength - saltLength - 1] = 0x01;
    if (saltLength) std::memcpy(em + dbLength - saltLength, salt, saltLength);
    Mgf1::ApplyMask(maskHash, h, HashSize, em, dbLength);
    em[0] &= TopMask(emLength, emBits);
    em[emLength - 1] = kTrailer;
    return true;
}

bool EmsaPss::Verify(const unsigned char messageHash[HashSize], const unsigned char* em, std::size_t emBits,
                     std::size_t saltLength, Sha512& hash, Sha1& maskHash)
{
    const std::size_t emLength = EncodedSize(emBits);
    if (emLength > MaxEncodedSize || emLength < HashSize + saltLength + 2) {
        return false;
    }
    if (em[emLength - 1] != kTrailer) {
        return false;
    }
    const std::size_t dbLength = emLength - HashSize - 1;
    const unsigned char* h = em + dbLength;
    const unsigned char topMask = TopMask(emLength, emBits);
    if ((em[0] & static_cast<unsigned char>(~topMask)) != 0) {
        return false;
    }

    unsigned char db[MaxEncodedSize];
    std::memcpy(db, em, dbLength);
    Mgf1::ApplyMask(maskHash, h, HashSize, db, dbLength);
    db[0] &= topMask;

    bool consistent = true;
    const std::size_t padLength = dbLength - saltLength - 1;
    for (std::size_t i = 0; i < padLength; ++i) {
        if (db[i] != 0) consistent = false;
    }
    if (db[padLength] != 0x01) consistent = false;

    if (consistent) {
        unsigned char expected[HashSize];
        HashPrime(hash, messageHash, db + dbLength - saltLength, saltLength, expected);
        unsigned char difference = 0;
        for (std::size_t i = 0; i < HashSize; ++i) {
            difference |= static_cast<unsigned char>(expected[i] ^ h[i]);
        }
        consistent = difference == 0;
        SecureWipe(expected, sizeof(expected));
    }
    SecureWipe(db, dbLength);
    return consistent;
}

}  // namespace Crypto
}  // namespace LCommon
