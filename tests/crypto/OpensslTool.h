// Runs the openssl command as an independent signer and verifier for the
// interoperability tests, in a private temporary folder.
#pragma once

#include <string>
#include <vector>

#include "base/LBuffer.h"
#include "base/LPtrRef.h"
#include "crypto/SignatureAlgorithm.h"

namespace CryptoTest {

typedef std::vector<unsigned char> Bytes;

struct RsaKey {
    std::string privatePem;
    std::string publicPem;
    unsigned int bits = 0;
    // n, e, d, p, q, dP, dQ, qInv, big-endian without leading zeros.
    Bytes components[8];

    unsigned int Size() const { return (bits + 7) / 8; }
};

class OpensslTool {
public:
    OpensslTool();
    ~OpensslTool();

    std::string Path(const std::string& name) const;
    // Loads one of the committed test keys (tests/crypto/data/NAME.pem).
    RsaKey LoadKey(const std::string& name);

    // openssl dgst -sha512 with PSS; empty when openssl refuses.
    Bytes SignPss(const RsaKey& key, const Bytes& message, int saltLength, const std::string& mgf1 = "sha1");
    bool VerifyPss(const RsaKey& key, const Bytes& message, const Bytes& signature, int saltLength,
                   const std::string& mgf1 = "sha1");
    // The raw RSA operations (no padding) on K-byte big-endian values; empty when refused.
    // The private one is "decrypt": pkeyutl -sign refuses inputs longer than a digest.
    Bytes RawPrivate(const RsaKey& key, const Bytes& value);
    Bytes RawPublic(const RsaKey& key, const Bytes& value);

    static bool Run(const std::string& command);
    static std::string Capture(const std::string& command);

private:
    std::string m_folder;
    unsigned int m_counter = 0;
};

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
Bytes RandomBytes(std::size_t length, unsigned int seed);

LBuffer ToBuffer(const Bytes& bytes);
Bytes ToBytes(const LBuffer& buffer);
// A big-endian value as the little-endian component of exactly `size` bytes.
LBuffer LittleEndianComponent(const Bytes& bigEndian, unsigned int size);
// A DigiSign3 over the key; without the private part only n and e are passed.
LPtrRef<LCommon::Crypto::SignatureAlgorithm> MakeAlgorithm(const RsaKey& key, const Bytes& salt, bool withPrivate);

}  // namespace CryptoTest
