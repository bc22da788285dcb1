// Producing and checking signatures over a byte stream fed in pieces. The
// keyed work is done by the engine the implementation supplies.
#pragma once

#include <cstdint>

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "crypto/CryptoException.h"
#include "crypto/SignatureEngine.h"

namespace LCommon {
namespace Crypto {

class SignatureAlgorithm : public LRefObject {
public:
    L_CRYPTO_EXCEPTION(Exception, CryptoException);
    L_CRYPTO_EXCEPTION(InvalidKeyException, Exception);
    L_CRYPTO_EXCEPTION(KeyNotSetException, Exception);
    L_CRYPTO_EXCEPTION(InvalidSignatureSizeException, Exception);

    ~SignatureAlgorithm() override;

    virtual std::uint64_t GetSignatureBitSize();
    // K, the signature length in bytes.
    virtual std::uint64_t GetSignatureSize();
    virtual void Begin();
    virtual void Update(LBuffer data);
    virtual void Update(LBuffer data, unsigned int offset);
    virtual void Update(LBuffer data, unsigned int offset, unsigned int length);
    virtual void Update(const void* data, unsigned int length);
    virtual LBuffer FinishGenerate();
    virtual bool FinishVerify(LBuffer signature);
    virtual LBuffer Generate(LBuffer message);
    virtual bool Verify(LBuffer message, LBuffer signature);

protected:
    // The engine belongs to the derived class and outlives every call.
    explicit SignatureAlgorithm(SignatureEngine* engine);

private:
    LBuffer Sign(const char* signature, int location);
    bool Check(const LBuffer& signatureValue, const char* signature, int location);

    SignatureEngine* m_engine;
};

}  // namespace Crypto
}  // namespace LCommon
