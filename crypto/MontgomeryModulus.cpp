#include "crypto/MontgomeryModulus.h"

#include <cstring>

#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

namespace {

// The double-width product of each limb width.
template <class Limb>
struct WideOf;
template <>
struct WideOf<std::uint32_t> {
    typedef std::uint64_t Type;
};
#if defined(__SIZEOF_INT128__)
template <>
struct WideOf<std::uint64_t> {
    __extension__ typedef unsigned __int128 Type;
};
#endif

// The column accumulator of product scanning: three limbs, the low two in
// `acc`, the carries out of them in `top`.
template <class Limb>
struct Column {
    typedef typename WideOf<Limb>::Type Wide;
    enum { LimbBits = 8 * sizeof(Limb) };

    Wide acc = 0;
    Limb top = 0;

    void Add(Wide product) { Add(product, 0); }
    // Adds a double-width value with `carries` more above it.
    void Add(Wide value, Limb carries)
    {
        acc += value;
        top = static_cast<Limb>(top + carries + (acc < value));
    }
    Limb Low() const { return static_cast<Limb>(acc); }
    // The column's low limb; the accumulator moves on to the next column.
    Limb Next()
    {
        const Limb low = Low();
        acc = (acc >> LimbBits) | (Wide(top) << LimbBits);
        top = 0;
        return low;
    }
};

template <class Limb>
bool Less(const Limb* a, const Limb* b, std::size_t k)
{
    for (std::size_t i = k; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

// a -= b over k limbs; the borrow out is the caller's to account for.
template <class Limb>
void SubtractInPlace(Limb* a, const Limb* b, std::size_t k)
{
    Limb borrow = 0;
    for (std::size_t j = 0; j < k; ++j) {
        const Limb x = a[j];
        const Limb d = x - b[j];
        const Limb next = static_cast<Limb>((x < b[j]) | (d < borrow));
        a[j] = d - borrow;
        borrow = next;
    }
}

}  // namespace

template <class LimbType>
BasicMontgomeryModulus<LimbType>::BasicMontgomeryModulus() : m_n0(0), m_k(0)
{
    std::memset(m_n, 0, sizeof(m_n));
    std::memset(m_r2, 0, sizeof(m_r2));
}

template <class LimbType>
BasicMontgomeryModulus<LimbType>::~BasicMontgomeryModulus()
{
    Wipe();
}

template <class LimbType>
void BasicMontgomeryModulus<LimbType>::Wipe()
{
    SecureWipe(m_n, sizeof(m_n));
    SecureWipe(m_r2, sizeof(m_r2));
    SecureWipe(&m_n0, sizeof(m_n0));
    SecureWipe(&m_k, sizeof(m_k));
}

template <class LimbType>
bool BasicMontgomeryModulus<LimbType>::Load(Limb* out, const BigInteger& value) const
{
    unsigned char bytes[MaxLimbs * LimbBytes];
    const std::size_t length = m_k * LimbBytes;
    if (!value.GetBigEndian(bytes, length)) return false;
    for (std::size_t i = 0; i < m_k; ++i) {
        Limb limb = 0;
        for (std::size_t b = 0; b < LimbBytes; ++b) {
            limb = static_cast<Limb>((limb << 8) | bytes[length - 1 - (i * LimbBytes + LimbBytes - 1 - b)]);
        }
        out[i] = limb;
    }
    SecureWipe(bytes, length);
    return true;
}

template <class LimbType>
bool BasicMontgomeryModulus<LimbType>::Set(const BigInteger& modulus)
{
    Wipe();
    if (!modulus.IsOdd()) return false;
    const std::size_t bits = modulus.BitLength();
    m_k = (bits + LimbBits - 1) / LimbBits;
    if (m_k > MaxLimbs || !Load(m_n, modulus)) {
        Wipe();
        return false;
    }
    // Newton iteration for n[0]^-1 modulo the limb base (n odd), then negate.
    Limb inverse = 1;
    for (int i = 0; i < 6; ++i) {
        inverse = static_cast<Limb>(inverse * (2u - m_n[0] * inverse));
    }
    m_n0 = static_cast<Limb>(0u - inverse);

    // R mod n, with R = 2^(LimbBits * k): 2^(bits-1) is below n unless n is
    // 1, then doubled into place modulo n.
    Limb r[MaxLimbs + 1];
    std::memset(r, 0, sizeof(r));
    r[(bits - 1) / LimbBits] = Limb(1) << ((bits - 1) % LimbBits);
    if (!Less(r, m_n, m_k)) SubtractInPlace(r, m_n, m_k);
    auto doubleModN = [this](Limb* v) {
        Limb carry = 0;
        for (std::size_t j = 0; j < m_k; ++j) {
            const Limb next = v[j] >> (LimbBits - 1);
            v[j] = static_cast<Limb>((v[j] << 1) | carry);
            carry = next;
        }
        // The true value is below 2n, so a carry out means it is above n.
        if (carry != 0 || !Less(v, m_n, m_k)) SubtractInPlace(v, m_n, m_k);
    };
    for (std::size_t step = bits - 1; step < LimbBits * m_k; ++step) doubleModN(r);
    // 2R mod n is the Montgomery form of 2; its (LimbBits * k)-th power in
    // Montgomery arithmetic is the Montgomery form of R, which is R^2 mod n.
    doubleModN(r);
    const std::size_t exponent = LimbBits * m_k;
    std::size_t bit = 0;
    while ((exponent >> bit) > 1) ++bit;
    std::memcpy(m_r2, r, m_k * sizeof(Limb));
    Limb scratch[ScratchLimbs];
    while (bit-- > 0) {
        Square(m_r2, m_r2, scratch);
        if ((exponent >> bit) & 1u) Multiply(m_r2, m_r2, r, scratch);
    }
    SecureWipe(r, sizeof(r));
    SecureWipe(scratch, sizeof(scratch));
    return true;
}

template <class LimbType>
void BasicMontgomeryModulus<LimbType>::Finish(Limb* out, const Limb* t, Limb carry) const
{
    // t < 2n: one conditional subtraction.
    std::memcpy(out, t, m_k * sizeof(Limb));
    if (carry != 0 || !Less(out, m_n, m_k)) SubtractInPlace(out, m_n, m_k);
}

template <class LimbType>
void BasicMontgomeryModulus<LimbType>::Multiply(Limb* out, const Limb* a, const Limb* b, Limb* t) const
{
    // Product scanning with the reduction interleaved: column by column, the
    // products of a and b and of the reduction multiples m and n go into one
    // three-limb accumulator held in registers, and each limb of the result
    // is written once. m[i] is chosen as its column is reached so that the
    // column's low limb becomes zero.
    typedef typename WideOf<Limb>::Type Wide;
    const std::size_t k = m_k;
    Limb* m = t;
    Column<Limb> column;
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            column.Add(Wide(a[j]) * b[i - j]);
            column.Add(Wide(m[j]) * m_n[i - j]);
        }
        column.Add(Wide(a[i]) * b[0]);
        const Limb mi = static_cast<Limb>(column.Low() * m_n0);
        m[i] = mi;
        column.Add(Wide(mi) * m_n[0]);
        column.Next();
    }
    Limb* r = t + k;
    for (std::size_t i = k; i < 2 * k - 1; ++i) {
        for (std::size_t j = i - k + 1; j < k; ++j) {
            column.Add(Wide(a[j]) * b[i - j]);
            column.Add(Wide(m[j]) * m_n[i - j]);
        }
        r[i - k] = column.Next();
    }
    r[k - 1] = column.Next();
    Finish(out, r, column.Low());
}

template <class LimbType>
void BasicMontgomeryModulus<LimbType>::Square(Limb* out, const Limb* a, Limb* t) const
{
    // As Multiply, with each product a[i] * a[j] (i < j) formed once and
    // doubled.
    typedef typename WideOf<Limb>::Type Wide;
    const std::size_t k = m_k;
    Limb* m = t;
    Limb* r = t + k;
    Column<Limb> column;
    for (std::size_t c = 0; c + 1 < 2 * k; ++c) {
        const std::size_t lo = c < k ? 0 : c - k + 1;
        const std::size_t hi = c < k ? c : k - 1;
        Wide pairs = 0;
        Limb pairsTop = 0;
        std::size_t i = lo, j = hi;
        for (; i < j; ++i, --j) {
            const Wide p = Wide(a[i]) * a[j];
            pairs += p;
            pairsTop += pairs < p;
        }
        pairsTop = static_cast<Limb>((pairsTop << 1) | static_cast<Limb>(pairs >> (2 * LimbBits - 1)));
        pairs <<= 1;
        if (i == j) {
            const Wide p = Wide(a[i]) * a[i];
            pairs += p;
            pairsTop += pairs < p;
        }
        column.Add(pairs, pairsTop);
        const std::size_t mEnd = c < k ? c : k;
        for (std::size_t x = lo; x < mEnd; ++x) {
            column.Add(Wide(m[x]) * m_n[c - x]);
        }
        if (c < k) {
            const Limb mc = static_cast<Limb>(column.Low() * m_n0);
            m[c] = mc;
            column.Add(Wide(mc) * m_n[0]);
            column.Next();
        } else {
            r[c - k] = column.Next();
        }
    }
    r[k - 1] = column.Next();
    Finish(out, r, column.Low());
}

template <class LimbType>
bool BasicMontgomeryModulus<LimbType>::Exp(BigInteger& result, const BigInteger& base, const BigInteger& exponent) const
{
    if (m_k == 0 || &result == &base || &result == &exponent) return false;
    Limb plain[MaxLimbs];
    if (!Load(plain, base) || !Less(plain, m_n, m_k)) return false;

    unsigned char e[BigInteger::MaxBytes];
    const std::size_t bits = exponent.BitLength();
    const std::size_t eBytes = (bits + 7) / 8;
    exponent.GetBigEndian(e, eBytes);
    auto bitAt = [&](std::size_t i) { return (e[eBytes - 1 - i / 8] >> (i % 8)) & 1u; };

    // Intermediate products share one scratch area, wiped once at the end.
    Limb scratch[ScratchLimbs];
    Limb acc[MaxLimbs];
    std::memset(acc, 0, sizeof(acc));
    if (bits == 0) {
        // x^0 = 1, which modulo 1 is 0.
        acc[0] = 1;
        if (!Less(acc, m_n, m_k)) acc[0] = 0;
    } else if (bits == 1) {
        std::memcpy(acc, plain, m_k * sizeof(Limb));
    } else {
        // Left to right over the bits in Montgomery form; the last step
        // multiplies by the plain base (or 1), which leaves Montgomery form:
        // e = 65537 takes one conversion, 16 squarings and one multiplication.
        Limb x[MaxLimbs];
        Multiply(x, plain, m_r2, scratch);
        std::memcpy(acc, x, m_k * sizeof(Limb));
        for (std::size_t i = bits - 1; i-- > 1;) {
            Square(acc, acc, scratch);
            if (bitAt(i)) Multiply(acc, acc, x, scratch);
        }
        Square(acc, acc, scratch);
        if (bitAt(0)) {
            Multiply(acc, acc, plain, scratch);
        } else {
            Limb one[MaxLimbs];
            std::memset(one, 0, m_k * sizeof(Limb));
            one[0] = 1;
            Multiply(acc, acc, one, scratch);
        }
        SecureWipe(x, sizeof(x));
    }

    unsigned char bytes[MaxLimbs * LimbBytes];
    const std::size_t length = m_k * LimbBytes;
    for (std::size_t i = 0; i < m_k; ++i) {
        for (std::size_t b = 0; b < LimbBytes; ++b) {
            bytes[length - 1 - (i * LimbBytes + b)] = static_cast<unsigned char>(acc[i] >> (8 * b));
        }
    }
    const bool stored = result.SetBigEndian(bytes, length);
    SecureWipe(bytes, sizeof(bytes));
    SecureWipe(acc, sizeof(acc));
    SecureWipe(plain, sizeof(plain));
    SecureWipe(e, sizeof(e));
    SecureWipe(scratch, sizeof(scratch));
    return stored;
}

template class BasicMontgomeryModulus<std::uint32_t>;
#if defined(__SIZEOF_INT128__)
template class BasicMontgomeryModulus<std::uint64_t>;
#endif

}  // namespace Crypto
}  // namespace LCommon
