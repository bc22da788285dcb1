// The keyed state behind a SignatureAlgorithm: key sizes and the streaming
// operations, reporting failures as negative statuses rather than exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LCommon {
namespace Crypto {

class SignatureEngine {
public:
    virtual ~SignatureEngine() {}

    // 0 when no key is set.
    virtual std::uint64_t GetBitSize() const = 0;
    virtual std::uint64_t GetByteSize() const = 0;

    virtual void Begin() = 0;
    virtual void Update(const void* data, std::size_t length) = 0;
    // Writes GetByteSize() bytes; 0 on success, negative on failure.
    virtual int FinishGenerate(unsigned char* signature) = 0;
    // signature holds GetByteSize() bytes.
    virtual bool FinishVerify(const unsigned char* signature) = 0;
};

}  // namespace Crypto
}  // namespace LCommon
