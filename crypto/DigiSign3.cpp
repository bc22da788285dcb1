#include "crypto/DigiSign3.h"

namespace LCommon {
namespace Crypto {

DigiSign3::DigiSign3(std::uint64_t keyBits, LBuffer modulus, LBuffer publicExponent, LBuffer privateExponent,
                     LBuffer component4, LBuffer component5, LBuffer component6, LBuffer component7,
                     LBuffer component8, LBuffer salt)
    : SignatureAlgorithm(&m_engine)
{
    if (keyBits < 1024 || keyBits > 2048) {
        m_engine.Wipe();
        RaiseCrypto<InvalidKeyException>(L_FUNCSIG, 56);
    }
    const LBuffer* buffers[RsaPssEngine::ComponentCount] = {&modulus,    &publicExponent, &privateExponent,
                                                            &component4, &component5,     &component6,
                                                            &component7, &component8};
    const unsigned char* data[RsaPssEngine::ComponentCount];
    std::size_t lengths[RsaPssEngine::ComponentCount];
    for (int i = 0; i < RsaPssEngine::ComponentCount; ++i) {
        data[i] = static_cast<const unsigned char*>(buffers[i]->Data());
        lengths[i] = buffers[i]->Size();
    }
    if (m_engine.SetKey(keyBits, data, lengths, static_cast<const unsigned char*>(salt.Data()), salt.Size()) < 0) {
        m_engine.Wipe();
        RaiseCrypto<Exception>(L_FUNCSIG, 57);
    }
}

DigiSign3::~DigiSign3()
{
    m_engine.Wipe();
}

}  // namespace Crypto
}  // namespace LCommon
