// A "signature" that is the SHA-512 digest of the message: lets the digest an
// outside signer must sign come out of the same feeding of covered bytes as
// the installer's RSA-PSS check, which hashes the message with SHA-512 first.
#pragma once

#include "crypto/Sha512.h"
#include "crypto/SignatureAlgorithm.h"
#include "crypto/SignatureEngine.h"

namespace ImageSign {

class Sha512Digest : public LCommon::Crypto::SignatureAlgorithm {
public:
    Sha512Digest();
    ~Sha512Digest() override;

private:
    class Engine : public LCommon::Crypto::SignatureEngine {
    public:
        std::uint64_t GetBitSize() const override;
        std::uint64_t GetByteSize() const override;
        void Begin() override;
        void Update(const void* data, std::size_t length) override;
        int FinishGenerate(unsigned char* signature) override;
        // A digest is made, never checked.
        bool FinishVerify(const unsigned char* signature) override;

    private:
        LCommon::Crypto::Sha512 m_hash;
    };

    Engine m_engine;
};

}  // namespace ImageSign
