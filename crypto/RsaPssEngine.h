// RSASSA-PSS (RFC 3447, 8.1) with SHA-512 message hash, MGF1 over SHA-1 and a
// fixed salt: the engine that DigiSign3 embeds.
#pragma once

#include "crypto/BigInteger.h"
#include "crypto/MontgomeryModulus.h"
#include "crypto/SignatureEngine.h"
#include "crypto/Sha1.h"
#include "crypto/Sha512.h"

namespace LCommon {
namespace Crypto {

class RsaPssEngine : public SignatureEngine {
public:
    enum Component { Modulus = 0, PublicExponent = 1, PrivateExponent = 2, ComponentCount = 8 };
    enum { MaxSaltSize = 256 };
    enum Status {
        StatusOk = 0,
        StatusEncodingError = -1,     // message representative too long for the key
        StatusKeyMissing = -2,        // modulus or the needed exponent absent
        StatusOutOfRange = -3,        // representative not below the modulus
        StatusBadKey = -4,            // component too large, or a modulus that is not an odd number of keyBits bits
    };

    RsaPssEngine();
    ~RsaPssEngine() override;

    // Components in key order (n, e, d, then five stored but unused ones), each
    // little-endian; only the first ceil(keyBits / 8) bytes of each are read, a
    // shorter one is taken as its value, length 0 means absent. The salt is
    // cut to MaxSaltSize bytes.
    int SetKey(std::uint64_t keyBits, const unsigned char* const components[ComponentCount],
               const std::size_t lengths[ComponentCount], const unsigned char* salt, std::size_t saltLength);

    std::uint64_t GetBitSize() const override { return m_bits; }
    std::uint64_t GetByteSize() const override { return m_bytes; }
    void Begin() override;
    void Update(const void* data, std::size_t length) override;
    int FinishGenerate(unsigned char* signature) override;
    bool FinishVerify(const unsigned char* signature) override;

    std::size_t GetSaltLength() const { return m_saltLength; }

    // Zeroes key, hash states and salt; the engine then has no key.
    void Wipe();

    RsaPssEngine(const RsaPssEngine&) = delete;
    RsaPssEngine& operator=(const RsaPssEngine&) = delete;

private:
    // Ends the message fed so far: its hash into `messageHash`, then false
    // unless the key holds the modulus and `exponent`.
    bool FinishMessage(unsigned char* messageHash, Component exponent);
    // emBits, one less than the modulus's bits.
    std::size_t EncodedBits() const { return static_cast<std::size_t>(m_bits - 1); }

    std::uint64_t m_bits;
    std::uint64_t m_bytes;
    BigInteger m_key[ComponentCount];
    bool m_present[ComponentCount];
    // The modulus prepared once per key, for every signature made or checked.
    MontgomeryModulus m_modulus;
    Sha512 m_messageHash;
    Sha1 m_maskHash;
    unsigned char m_salt[MaxSaltSize];
    std::size_t m_saltLength;
};

}  // namespace Crypto
}  // namespace LCommon
