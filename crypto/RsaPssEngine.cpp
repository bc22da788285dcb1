#include "crypto/RsaPssEngine.h"

#include <cstring>

#include "crypto/EmsaPss.h"
#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

RsaPssEngine::RsaPssEngine() : m_bits(0), m_bytes(0), m_saltLength(0)
{
    std::memset(m_present, 0, sizeof(m_present));
    std::memset(m_salt, 0, sizeof(m_salt));
}

RsaPssEngine::~RsaPssEngine()
{
    Wipe();
}

void RsaPssEngine::Wipe()
{
    for (int i = 0; i < ComponentCount; ++i) {
        m_key[i].Wipe();
    }
    SecureWipe(m_present, sizeof(m_present));
    m_modulus.Wipe();
    m_messageHash.Wipe();
    m_maskHash.Wipe();
    SecureWipe(m_salt, sizeof(m_salt));
    SecureWipe(&m_saltLength, sizeof(m_saltLength));
    SecureWipe(&m_bits, sizeof(m_bits));
    SecureWipe(&m_bytes, sizeof(m_bytes));
}

int RsaPssEngine::SetKey(std::uint64_t keyBits, const unsigned char* const components[ComponentCount],
                         const std::size_t lengths[ComponentCount], const unsigned char* salt, std::size_t saltLength)
{
    Wipe();
    const std::uint64_t bytes = (keyBits + 7) / 8;
    if (bytes > BigInteger::MaxBytes) {
        return StatusBadKey;
    }
    for (int i = 0; i < ComponentCount; ++i) {
        if (lengths[i] == 0) continue;
        const std::size_t used = lengths[i] < bytes ? lengths[i] : static_cast<std::size_t>(bytes);
        if (!m_key[i].SetLittleEndian(components[i], used)) {
            Wipe();
            return StatusBadKey;
        }
        m_present[i] = true;
    }
    // The encoding length follows from keyBits, so a modulus of another size
    // would give results that disagree with the standard; Montgomery
    // arithmetic also needs it odd.
    if (m_present[Modulus] &&
        (m_key[Modulus].BitLength() != keyBits || !m_key[Modulus].IsOdd() || !m_modulus.Set(m_key[Modulus]))) {
        Wipe();
        return StatusBadKey;
    }
    m_bits = keyBits;
    m_bytes = bytes;
    m_saltLength = saltLength < std::size_t(MaxSaltSize) ? saltLength : std::size_t(MaxSaltSize);
    if (m_saltLength) std::memcpy(m_salt, salt, m_saltLength);
    m_messageHash.Reset();
    m_maskHash.Reset();
    return StatusOk;
}

void RsaPssEngine::Begin()
{
    m_messageHash.Reset();
}

void RsaPssEngine::Update(const void* data, std::size_t length)
{
    m_messageHash.Update(data, length);
}

bool RsaPssEngine::FinishMessage(unsigned char* messageHash, Component exponent)
{
    m_messageHash.Finish(messageHash);
    return m_bits != 0 && m_present[Modulus] && m_present[exponent];
}

int RsaPssEngine::FinishGenerate(unsigned char* signature)
{
    unsigned char messageHash[EmsaPss::HashSize];
    if (!FinishMessage(messageHash, PrivateExponent)) {
        return StatusKeyMissing;
    }
    const std::size_t emBits = EncodedBits();
    const std::size_t emLength = EmsaPss::EncodedSize(emBits);
    unsigned char em[EmsaPss::MaxEncodedSize];
    int status = StatusOk;
    BigInteger m;
    BigInteger s;
    if (!EmsaPss::Encode(messageHash, m_salt, m_saltLength, emBits, em, m_messageHash, m_maskHash)) {
        status = StatusEncodingError;
    } else if (!m.SetBigEndian(em, emLength) || !m_modulus.Exp(s, m, m_key[PrivateExponent])) {
        status = StatusOutOfRange;
    } else if (!s.GetBigEndian(signature, static_cast<std::size_t>(m_bytes))) {
        status = StatusOutOfRange;
    }
    SecureWipe(em, sizeof(em));
    SecureWipe(messageHash, sizeof(messageHash));
    return status;
}

bool RsaPssEngine::FinishVerify(const unsigned char* signature)
{
    unsigned char messageHash[EmsaPss::HashSize];
    if (!FinishMessage(messageHash, PublicExponent)) {
        return false;
    }
    const std::size_t emBits = EncodedBits();
    const std::size_t emLength = EmsaPss::EncodedSize(emBits);
    unsigned char em[EmsaPss::MaxEncodedSize];
    BigInteger s;
    BigInteger m;
    // RSAVP1 refuses a representative not below the modulus (Exp checks it);
    // I2OSP to emLen bytes requires the bytes above emLen to be zero.
    const bool valid = s.SetBigEndian(signature, static_cast<std::size_t>(m_bytes)) &&
                       m_modulus.Exp(m, s, m_key[PublicExponent]) &&
                       m.GetBigEndian(em, emLength) &&
                       EmsaPss::Verify(messageHash, em, emBits, m_saltLength, m_messageHash, m_maskHash);
    SecureWipe(em, sizeof(em));
    return valid;
}

}  // namespace Crypto
}  // namespace LCommon
