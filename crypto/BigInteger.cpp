#include "crypto/BigInteger.h"

#include <cstring>

#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

namespace {

typedef std::uint32_t Limb;
typedef std::uint64_t Wide;

// Montgomery arithmetic modulo n of k limbs, R = 2^(32k).
class Montgomery {
public:
    Montgomery(const Limb* n, std::size_t k) : m_n(n), m_k(k)
    {
        // Newton iteration for n[0]^-1 mod 2^32 (n odd), then negate.
        Limb inverse = 1;
        for (int i = 0; i < 5; ++i) {
            inverse *= 2u - n[0] * inverse;
        }
        m_n0 = 0u - inverse;
    }

    // out = a * b * R^-1 mod n, for a, b < n. out may alias a or b.
    void Multiply(Limb* out, const Limb* a, const Limb* b) const
    {
        Limb t[BigInteger::MaxLimbs + 2];
        std::memset(t, 0, (m_k + 2) * sizeof(Limb));
        for (std::size_t i = 0; i < m_k; ++i) {
            Wide carry = 0;
            const Wide bi = b[i];
            for (std::size_t j = 0; j < m_k; ++j) {
                const Wide s = Wide(t[j]) + Wide(a[j]) * bi + carry;
                t[j] = static_cast<Limb>(s);
                carry = s >> 32;
            }
            Wide s = Wide(t[m_k]) + carry;
            t[m_k] = static_cast<Limb>(s);
            t[m_k + 1] = static_cast<Limb>(s >> 32);

            const Wide m = static_cast<Limb>(t[0] * m_n0);
            s = Wide(t[0]) + m * m_n[0];
            carry = s >> 32;
            for (std::size_t j = 1; j < m_k; ++j) {
                s = Wide(t[j]) + m * m_n[j] + carry;
                t[j - 1] = static_cast<Limb>(s);
                carry = s >> 32;
            }
            s = Wide(t[m_k]) + carry;
            t[m_k - 1] = static_cast<Limb>(s);
            t[m_k] = t[m_k + 1] + static_cast<Limb>(s >> 32);
        }
        // t < 2n: one conditional subtraction.
        if (t[m_k] != 0 || !Less(t, m_n, m_k)) {
            Subtract(t, m_n, m_k);
        }
        std::memcpy(out, t, m_k * sizeof(Limb));
        SecureWipe(t, (m_k + 2) * sizeof(Limb));
    }

    // out = R^2 mod n. Doubling alone would take 64k steps; instead R mod n
    // (the Montgomery form of 1) comes from doubling the top bit of n into
    // place, and R^2 = (2^(32k)) in Montgomery form = mont(2)^(32k), by
    // Montgomery square-and-multiply.
    void RSquared(Limb* out) const
    {
        Limb r[BigInteger::MaxLimbs + 1];
        Limb two[BigInteger::MaxLimbs + 1];
        std::memset(r, 0, (m_k + 1) * sizeof(Limb));
        std::size_t top = 32 * m_k;
        while (top > 0 && ((m_n[(top - 1) / 32] >> ((top - 1) % 32)) & 1u) == 0) --top;
        // 2^(top-1) <= n, and below n unless n is that power of two.
        r[(top - 1) / 32] = Limb(1) << ((top - 1) % 32);
        if (!Less(r, m_n, m_k)) Subtract(r, m_n, m_k);
        for (std::size_t step = top - 1; step < 32 * m_k; ++step) DoubleModN(r);
        std::memcpy(two, r, (m_k + 1) * sizeof(Limb));
        DoubleModN(two);

        const std::size_t exponent = 32 * m_k;
        std::size_t bit = 0;
        while ((exponent >> bit) > 1) ++bit;
        std::memcpy(out, two, m_k * sizeof(Limb));  // the exponent's top bit
        while (bit-- > 0) {
            Multiply(out, out, out);
            if ((exponent >> bit) & 1u) Multiply(out, out, two);
        }
    }

private:
    static bool Less(const Limb* a, const Limb* b, std::size_t k)
    {
        for (std::size_t i = k; i-- > 0;) {
            if (a[i] != b[i]) return a[i] < b[i];
        }
        return false;
    }

    // a -= b over k limbs; a borrow out of the top is absorbed by the caller's extra limb.
    static void Subtract(Limb* a, const Limb* b, std::size_t k)
    {
        Limb borrow = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const Wide d = Wide(a[j]) - b[j] - borrow;
            a[j] = static_cast<Limb>(d);
            borrow = static_cast<Limb>((d >> 32) & 1u);
        }
        // Only reached when the true value is below 2n, so this clears the top limb.
        a[k] -= borrow;
    }

    // r = 2r mod n for r < n, over k limbs and one spare.
    void DoubleModN(Limb* r) const
    {
        Limb carry = 0;
        for (std::size_t j = 0; j < m_k; ++j) {
            const Limb next = r[j] >> 31;
            r[j] = (r[j] << 1) | carry;
            carry = next;
        }
        r[m_k] = carry;
        if (carry != 0 || !Less(r, m_n, m_k)) Subtract(r, m_n, m_k);
    }

    const Limb* m_n;
    std::size_t m_k;
    Limb m_n0;
};

}  // namespace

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
    const std::size_t k = modulus.m_count;
    Montgomery mont(modulus.m_limbs, k);

    Limb r2[MaxLimbs];
    Limb x[MaxLimbs];
    Limb acc[MaxLimbs];
    Limb one[MaxLimbs];
    mont.RSquared(r2);
    std::memset(x, 0, sizeof(x));
    std::memcpy(x, base.m_limbs, base.m_count * sizeof(Limb));
    mont.Multiply(x, x, r2);  // base * R mod n
    std::memset(one, 0, sizeof(one));
    one[0] = 1;
    mont.Multiply(acc, one, r2);  // R mod n, the Montgomery form of 1

    for (std::size_t bit = exponent.BitLength(); bit-- > 0;) {
        mont.Multiply(acc, acc, acc);
        if ((exponent.m_limbs[bit / 32] >> (bit % 32)) & 1u) {
            mont.Multiply(acc, acc, x);
        }
    }
    mont.Multiply(acc, acc, one);

    result.Wipe();
    std::memcpy(result.m_limbs, acc, k * sizeof(Limb));
    result.m_count = k;
    result.Normalize();
    SecureWipe(r2, sizeof(r2));
    SecureWipe(x, sizeof(x));
    SecureWipe(acc, sizeof(acc));
    return true;
}

}  // namespace Crypto
}  // namespace LCommon
