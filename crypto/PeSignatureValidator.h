// Checks the signature embedded in a PE image file: maps the file read-only,
// reads the signature record and validates the image as it lies in memory.
#pragma once

#include <cstdint>

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "crypto/SignatureAlgorithm.h"

namespace LCommon {
namespace System {
class FileMappingView;
}

namespace Crypto {
namespace LiveImageSigning2 {

class PeSignatureValidator : public LObject {
public:
    // Exceptions of the file layer and of the image rules propagate.
    PeSignatureValidator(LPtrRef<SignatureAlgorithm> algorithm, LUnicodeString path);
    ~PeSignatureValidator() override;

    // 1 valid, 0 invalid.
    std::uint32_t GetResult() const { return m_result; }

private:
    void Validate(LPtrRef<SignatureAlgorithm> algorithm, LPtrRef<System::FileMappingView> view,
                  unsigned long long size);

    std::uint32_t m_result;
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
