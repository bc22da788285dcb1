// An odd modulus prepared for Montgomery arithmetic (n, -n^-1 mod the limb
// base, R^2 mod n), and modular exponentiation with it. Kept with a key, the
// preparation is paid once. MontgomeryModulus has 64-bit limbs where the
// compiler has a 128-bit product, 32-bit limbs otherwise, chosen at compile
// time; the tests run both widths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/BigInteger.h"

namespace LCommon {
namespace Crypto {

template <class LimbType>
class BasicMontgomeryModulus {
public:
    typedef LimbType Limb;
    enum { LimbBytes = sizeof(Limb), LimbBits = 8 * sizeof(Limb), MaxLimbs = (BigInteger::MaxBytes + LimbBytes - 1) / LimbBytes };

    BasicMontgomeryModulus();
    ~BasicMontgomeryModulus();
    BasicMontgomeryModulus(const BasicMontgomeryModulus&) = delete;
    BasicMontgomeryModulus& operator=(const BasicMontgomeryModulus&) = delete;

    // False (and nothing set) when the modulus is not odd.
    bool Set(const BigInteger& modulus);
    bool IsSet() const { return m_k != 0; }

    // result = base^exponent mod n. False when nothing is set or the base is
    // not below n. The result may alias neither input.
    bool Exp(BigInteger& result, const BigInteger& base, const BigInteger& exponent) const;

    void Wipe();

private:
    enum { ScratchLimbs = 2 * MaxLimbs + 1 };

    // out = a * b * R^-1 mod n for a, b < n; out may alias a or b. `t` is
    // scratch of ScratchLimbs limbs.
    void Multiply(Limb* out, const Limb* a, const Limb* b, Limb* t) const;
    // out = a * a * R^-1 mod n; out may alias a.
    void Square(Limb* out, const Limb* a, Limb* t) const;
    // Subtracts n from t (k limbs and a carry limb) when t >= n, into out.
    void Finish(Limb* out, const Limb* t, Limb carry) const;
    bool Load(Limb* out, const BigInteger& value) const;

    Limb m_n[MaxLimbs];
    Limb m_r2[MaxLimbs];
    Limb m_n0;
    std::size_t m_k;
};

#if defined(__SIZEOF_INT128__)
typedef BasicMontgomeryModulus<std::uint64_t> MontgomeryModulus;
#else
typedef BasicMontgomeryModulus<std::uint32_t> MontgomeryModulus;
#endif

}  // namespace Crypto
}  // namespace LCommon
