#include "Sha512Digest.h"

namespace ImageSign {

Sha512Digest::Sha512Digest() : SignatureAlgorithm(&m_engine) {}

Sha512Digest::~Sha512Digest() = default;

std::uint64_t Sha512Digest::Engine::GetBitSize() const
{
    return 8 * LCommon::Crypto::Sha512::DigestSize;
}

std::uint64_t Sha512Digest::Engine::GetByteSize() const
{
    return LCommon::Crypto::Sha512::DigestSize;
}

void Sha512Digest::Engine::Begin()
{
    m_hash.Reset();
}

void Sha512Digest::Engine::Update(const void* data, std::size_t length)
{
    m_hash.Update(data, length);
}

int Sha512Digest::Engine::FinishGenerate(unsigned char* signature)
{
    m_hash.Finish(signature);
    return 0;
}

bool Sha512Digest::Engine::FinishVerify(const unsigned char*)
{
    m_hash.Reset();
    return false;
}

}  // namespace ImageSign
