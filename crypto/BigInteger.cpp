#include "crypto/BigInteger.h"

#include <cstring>

#include "crypto/MontgomeryModulus.h"
#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

BigInteger::BigInteger() : m_count(0)
{
    std::memset(m_limbs, 0, sizeof(m_limbs));
}

BigInteger::~BigInteger()
{
    Wipe();
}

BigInteger::BigInteger(const BigInteger& other) : m_count(other.m_count)
{
    std::memcpy(m_limbs, other.m_limbs, sizeof(m_limbs));
}

BigInteger& BigInteger::operator=(const BigInteger& other)
{
    if (this != &other) {
        std::memcpy(m_limbs, other.m_limbs, sizeof(m_limbs));
        m_count = other.m_count;
    }
    return *this;
}

void BigInteger::Wipe()
{
    SecureWipe(m_limbs, sizeof(m_limbs));
    SecureWipe(&m_count, sizeof(m_count));
}

void BigInteger::Normalize()
{
    while (m_count > 0 && m_limbs[m_count - 1] == 0) {
        --m_count;
    }
}

bool BigInteger::SetLittleEndian(const unsigned char* data, std::size_t length)
{
    Wipe();
    std::size_t significant = length;
    while (significant > 0 && data[significant - 1] == 0) {
        --significant;
    }
    if (significant > MaxBytes) {
        return false;
    }
    for (std::size_t i = 0; i < significant; ++i) {
        m_limbs[i / 4] |= std::uint32_t(data[i]) << (8 * (i % 4));
    }
    m_count = (significant + 3) / 4;
    Normalize();
    return true;
}

bool BigInteger::SetBigEndian(const unsigned char* data, std::size_t length)
{
    Wipe();
    std::size_t skip = 0;
    while (skip < length && data[skip] == 0) {
        ++skip;
    }
    const std::size_t significant = length - skip;
    if (significant > MaxBytes) {
        return false;
    }
    for (std::size_t i = 0; i < significant; ++i) {
        m_limbs[i / 4] |= std::uint32_t(data[length - 1 - i]) << (8 * (i % 4));
    }
    m_count = (significant + 3) / 4;
    Normalize();
    return true;
}

bool BigInteger::GetBigEndian(unsigned char* out, std::size_t length) const
{
    if ((BitLength() + 7) / 8 > length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t limb = i / 4;
        out[length - 1 - i] = limb < m_count ? static_cast<unsigned char>(m_limbs[limb] >> (8 * (i % 4))) : 0;
    }
    return true;
}

std::size_t BigInteger::BitLength() const
{
    if (m_count == 0) return 0;
    std::size_t bits = 32 * (m_count - 1);
    for (std::uint32_t top = m_limbs[m_count - 1]; top != 0; top >>= 1) {
        ++bits;
    }
    return bits;
}

int BigInteger::Compare(const BigInteger& other) const
{
    if (m_count != other.m_count) return m_count < other.m_count ? -1 : 1;
    for (std::size_t i = m_count; i-- > 0;) {
        if (m_limbs[i] != other.m_limbs[i]) return m_limbs[i] < other.m_limbs[i] ? -1 : 1;
    }
    return 0;
}

bool BigInteger::ModExp(BigInteger& result, const BigInteger& base, const BigInteger& exponent,
                        const BigInteger& modulus)
{
    if (!modulus.IsOdd() || base.Compare(modulus) >= 0 || &result == &base || &result == &exponent ||
        &result == &modulus) {
        return false;
    }
    MontgomeryModulus prepared;
    return prepared.Set(modulus) && prepared.Exp(result, base, exponent);
}

}  // namespace Crypto
}  // namespace LCommon
