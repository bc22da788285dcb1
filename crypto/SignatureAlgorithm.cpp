#include "crypto/SignatureAlgorithm.h"

#include "base/Assert.h"

namespace LCommon {
namespace Crypto {

SignatureAlgorithm::SignatureAlgorithm(SignatureEngine* engine) : m_engine(engine) {}

SignatureAlgorithm::~SignatureAlgorithm() = default;

std::uint64_t SignatureAlgorithm::GetSignatureBitSize()
{
    const std::uint64_t bits = m_engine->GetBitSize();
    if (bits == 0) RaiseCrypto<KeyNotSetException>(L_FUNCSIG, 33);
    return bits;
}

std::uint64_t SignatureAlgorithm::GetSignatureSize()
{
    const std::uint64_t bytes = m_engine->GetByteSize();
    if (bytes == 0) RaiseCrypto<KeyNotSetException>(L_FUNCSIG, 41);
    return bytes;
}

void SignatureAlgorithm::Begin()
{
    m_engine->Begin();
}

void SignatureAlgorithm::Update(LBuffer data)
{
    Update(data, 0u, data.Size());
}

void SignatureAlgorithm::Update(LBuffer data, unsigned int offset)
{
    L_CHECK(offset <= data.Size());
    Update(data, offset, data.Size() - offset);
}

void SignatureAlgorithm::Update(LBuffer data, unsigned int offset, unsigned int length)
{
    // Written so that offset + length cannot wrap around.
    L_CHECK(offset <= data.Size() && length <= data.Size() - offset);
    if (length == 0) return;
    m_engine->Update(static_cast<const unsigned char*>(data.Data()) + offset, length);
}

void SignatureAlgorithm::Update(const void* data, unsigned int length)
{
    L_CHECK(data != nullptr || length == 0);
    if (length == 0) return;
    m_engine->Update(data, length);
}

LBuffer SignatureAlgorithm::Sign(const char* signature, int location)
{
    const std::uint64_t size = m_engine->GetByteSize();
    LBuffer result;
    int status = -1;
    if (size != 0) {
        result.SetSize(size);
        status = m_engine->FinishGenerate(static_cast<unsigned char*>(result.Lock()));
        result.Unlock();
    } else {
        // Keeps the hash state in step with a keyed engine: the message ends here.
        m_engine->Begin();
    }
    if (status < 0) RaiseCrypto<Exception>(signature, location);
    return result;
}

bool SignatureAlgorithm::Check(const LBuffer& signatureValue, const char* signature, int location)
{
    if (signatureValue.Size() != m_engine->GetByteSize()) RaiseCrypto<InvalidSignatureSizeException>(signature, location);
    if (signatureValue.Size() == 0) {
        m_engine->Begin();
        return false;
    }
    return m_engine->FinishVerify(static_cast<const unsigned char*>(signatureValue.Data()));
}

LBuffer SignatureAlgorithm::FinishGenerate()
{
    return Sign(L_FUNCSIG, 88);
}

bool SignatureAlgorithm::FinishVerify(LBuffer signature)
{
    return Check(signature, L_FUNCSIG, 96);
}

LBuffer SignatureAlgorithm::Generate(LBuffer message)
{
    Begin();
    Update(message);
    return Sign(L_FUNCSIG, 118);
}

bool SignatureAlgorithm::Verify(LBuffer message, LBuffer signature)
{
    if (signature.Size() != m_engine->GetByteSize()) RaiseCrypto<InvalidSignatureSizeException>(L_FUNCSIG, 126);
    Begin();
    Update(message);
    return Check(signature, L_FUNCSIG, 126);
}

}  // namespace Crypto
}  // namespace LCommon
