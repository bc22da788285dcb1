// Checks the signature record of a PE image against its covered bytes.
#pragma once

#include <cstdint>

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "crypto/SignatureAlgorithm.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

class PeValidator : public LObject {
public:
    // The record is the signature followed by the 8-byte little-endian image
    // base it was made for. A record of another size, another image base or a
    // signature that does not verify give result 0; malformed images raise.
    PeValidator(LPtrRef<SignatureAlgorithm> algorithm, const void* base, std::uint64_t size, LBuffer record);
    ~PeValidator() override;

    // 1 valid, 0 invalid.
    std::uint32_t GetResult() const { return m_result; }

private:
    std::uint32_t m_result;
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
