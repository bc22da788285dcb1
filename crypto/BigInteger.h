// Unsigned big integers of at most 520 bytes (4160 bits), kept as 32-bit limbs
// with leading zero limbs dropped, and modular exponentiation over an odd
// modulus (through MontgomeryModulus, prepared afresh on each call).
#pragma once

#include <cstddef>
#include <cstdint>

namespace LCommon {
namespace Crypto {

class BigInteger {
public:
    enum { MaxBytes = 520, MaxLimbs = MaxBytes / 4 };

    BigInteger();
    ~BigInteger();
    BigInteger(const BigInteger& other);
    BigInteger& operator=(const BigInteger& other);

    // Loads an unsigned value. False (value left zero) when it needs more than MaxBytes.
    bool SetLittleEndian(const unsigned char* data, std::size_t length);
    bool SetBigEndian(const unsigned char* data, std::size_t length);
    // Writes the value big-endian into exactly `length` bytes; false when it does not fit.
    bool GetBigEndian(unsigned char* out, std::size_t length) const;

    bool IsZero() const { return m_count == 0; }
    bool IsOdd() const { return m_count != 0 && (m_limbs[0] & 1u) != 0; }
    std::size_t BitLength() const;
    // -1, 0 or 1.
    int Compare(const BigInteger& other) const;

    // result = base^exponent mod modulus. False when the modulus is not odd or
    // the base is not below it. The result may alias neither input.
    static bool ModExp(BigInteger& result, const BigInteger& base, const BigInteger& exponent,
                       const BigInteger& modulus);

    void Wipe();

private:
    void Normalize();

    std::uint32_t m_limbs[MaxLimbs];
    std::size_t m_count;
};

}  // namespace Crypto
}  // namespace LCommon
