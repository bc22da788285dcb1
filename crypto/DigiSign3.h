// RSA-PSS signatures (SHA-512, MGF1 over SHA-1, fixed salt) with key sizes of
// 1024 to 2048 bits.
#pragma once

#include <cstdint>

#include "base/LBuffer.h"
#include "crypto/RsaPssEngine.h"
#include "crypto/SignatureAlgorithm.h"

namespace LCommon {
namespace Crypto {

class DigiSign3 : public SignatureAlgorithm {
public:
    // Components in key order (n, e, d, five stored but unused ones),
    // little-endian, keyBits / 8 rounded up bytes each; empty means absent.
    // At most the first 256 salt bytes are used.
    DigiSign3(std::uint64_t keyBits, LBuffer modulus, LBuffer publicExponent, LBuffer privateExponent,
              LBuffer component4, LBuffer component5, LBuffer component6, LBuffer component7,
              LBuffer component8, LBuffer salt);
    ~DigiSign3() override;

private:
    RsaPssEngine m_engine;
};

}  // namespace Crypto
}  // namespace LCommon
