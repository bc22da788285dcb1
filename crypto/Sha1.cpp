#include "crypto/Sha1.h"

#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

namespace {

inline std::uint32_t Rotl(std::uint32_t x, unsigned int n)
{
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t LoadBig32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline void StoreBig32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

Sha1::Sha1()
{
    Reset();
}

Sha1::~Sha1()
{
    Wipe();
}

void Sha1::Reset()
{
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_length = 0;
    m_buffer.Reset();
}

void Sha1::Wipe()
{
    SecureWipe(m_state, sizeof(m_state));
    SecureWipe(&m_length, sizeof(m_length));
    m_buffer.Wipe();
}

void Sha1::Update(const void* data, std::size_t length)
{
    m_length += length;
    m_buffer.Feed(static_cast<const unsigned char*>(data), length,
                  [this](const unsigned char* block) { Compress(block); });
}

void Sha1::Finish(unsigned char digest[DigestSize])
{
    const std::uint64_t bits = m_length * 8;
    auto compress = [this](const unsigned char* block) { Compress(block); };
    unsigned char* field = m_buffer.Pad(8, compress);
    StoreBig32(field, static_cast<std::uint32_t>(bits >> 32));
    StoreBig32(field + 4, static_cast<std::uint32_t>(bits));
    Compress(m_buffer.Block());
    for (int i = 0; i < 5; ++i) {
        StoreBig32(digest + 4 * i, m_state[i]);
    }
    m_buffer.Wipe();
    Reset();
}

void Sha1::Compress(const unsigned char* block)
{
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = LoadBig32(block + 4 * t);
    }
    for (int t = 16; t < 80; ++t) {
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

}  // namespace Crypto
}  // namespace LCommon
