#include "crypto/Sha512.h"

#include <cstring>

#include "crypto/SecureWipe.h"

namespace LCommon {
namespace Crypto {

namespace {

const std::uint64_t kRound[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

inline std::uint64_t Rotr(std::uint64_t x, unsigned int n)
{
    return (x >> n) | (x << (64 - n));
}

inline std::uint64_t LoadBig64(const unsigned char* p)
{
#if defined(__GNUC__)
    // One load and one byte swap; the loop below is what compilers without
    // the builtin get.
    std::uint64_t v;
    std::memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return v;
#else
    return __builtin_bswap64(v);
#endif
#else
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
#endif
}

inline void StoreBig64(unsigned char* p, std::uint64_t v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

}  // namespace

Sha512::Sha512()
{
    Reset();
}

Sha512::~Sha512()
{
    Wipe();
}

void Sha512::Reset()
{
    m_state[0] = 0x6a09e667f3bcc908ull;
    m_state[1] = 0xbb67ae8584caa73bull;
    m_state[2] = 0x3c6ef372fe94f82bull;
    m_state[3] = 0xa54ff53a5f1d36f1ull;
    m_state[4] = 0x510e527fade682d1ull;
    m_state[5] = 0x9b05688c2b3e6c1full;
    m_state[6] = 0x1f83d9abfb41bd6bull;
    m_state[7] = 0x5be0cd19137e2179ull;
    m_lengthHigh = 0;
    m_lengthLow = 0;
    m_buffer.Reset();
}

void Sha512::Wipe()
{
    SecureWipe(m_state, sizeof(m_state));
    SecureWipe(&m_lengthHigh, sizeof(m_lengthHigh));
    SecureWipe(&m_lengthLow, sizeof(m_lengthLow));
    m_buffer.Wipe();
}

void Sha512::Update(const void* data, std::size_t length)
{
    const std::uint64_t added = length;
    m_lengthLow += added;
    if (m_lengthLow < added) ++m_lengthHigh;
    m_buffer.Feed(static_cast<const unsigned char*>(data), length,
                  [this](const unsigned char* block) { Compress(block); });
}

void Sha512::Finish(unsigned char digest[DigestSize])
{
    // The padded length field is the bit count: the byte count shifted by 3.
    const std::uint64_t bitsHigh = (m_lengthHigh << 3) | (m_lengthLow >> 61);
    const std::uint64_t bitsLow = m_lengthLow << 3;
    auto compress = [this](const unsigned char* block) { Compress(block); };
    unsigned char* field = m_buffer.Pad(16, compress);
    StoreBig64(field, bitsHigh);
    StoreBig64(field + 8, bitsLow);
    Compress(m_buffer.Block());
    for (int i = 0; i < 8; ++i) {
        StoreBig64(digest + 8 * i, m_state[i]);
    }
    m_buffer.Wipe();
    Reset();
}

// The rounds are written out in full with the eight working variables
// renamed from round to round instead of moved, and the message schedule
// kept as a 16-word ring computed in place: the compression function is
// nearly all of the cost of checking a large image.
#define QM_SHA512_BIG0(x) (Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39))
#define QM_SHA512_BIG1(x) (Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41))
#define QM_SHA512_SMALL0(x) (Rotr(x, 1) ^ Rotr(x, 8) ^ ((x) >> 7))
#define QM_SHA512_SMALL1(x) (Rotr(x, 19) ^ Rotr(x, 61) ^ ((x) >> 6))
#define QM_SHA512_W(t) w[(t) & 15]
#define QM_SHA512_LOAD(t) (QM_SHA512_W(t) = LoadBig64(block + 8 * (t)))
#define QM_SHA512_NEXT(t)                                                                        \
    (QM_SHA512_W(t) += QM_SHA512_SMALL1(QM_SHA512_W((t) + 14)) + QM_SHA512_W((t) + 9) +          \
                       QM_SHA512_SMALL0(QM_SHA512_W((t) + 1)))
// The late input, Sigma1(e), is added last, so the rest of t1 is ready first.
#define QM_SHA512_ROUND(a, b, c, d, e, f, g, h, t, word)                                         \
    {                                                                                            \
        const std::uint64_t t1 = h + kRound[t] + (word) + (g ^ (e & (f ^ g))) + QM_SHA512_BIG1(e); \
        d += t1;                                                                                 \
        h = t1 + QM_SHA512_BIG0(a) + ((a & b) | (c & (a | b)));                                  \
    }
#define QM_SHA512_EIGHT(t, WORD)                                          \
    QM_SHA512_ROUND(a, b, c, d, e, f, g, h, (t) + 0, WORD((t) + 0))       \
    QM_SHA512_ROUND(h, a, b, c, d, e, f, g, (t) + 1, WORD((t) + 1))       \
    QM_SHA512_ROUND(g, h, a, b, c, d, e, f, (t) + 2, WORD((t) + 2))       \
    QM_SHA512_ROUND(f, g, h, a, b, c, d, e, (t) + 3, WORD((t) + 3))       \
    QM_SHA512_ROUND(e, f, g, h, a, b, c, d, (t) + 4, WORD((t) + 4))       \
    QM_SHA512_ROUND(d, e, f, g, h, a, b, c, (t) + 5, WORD((t) + 5))       \
    QM_SHA512_ROUND(c, d, e, f, g, h, a, b, (t) + 6, WORD((t) + 6))       \
    QM_SHA512_ROUND(b, c, d, e, f, g, h, a, (t) + 7, WORD((t) + 7))

void Sha512::Compress(const unsigned char* block)
{
    std::uint64_t w[16];
    std::uint64_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    std::uint64_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    QM_SHA512_EIGHT(0, QM_SHA512_LOAD)
    QM_SHA512_EIGHT(8, QM_SHA512_LOAD)
    QM_SHA512_EIGHT(16, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(24, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(32, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(40, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(48, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(56, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(64, QM_SHA512_NEXT)
    QM_SHA512_EIGHT(72, QM_SHA512_NEXT)
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

#undef QM_SHA512_EIGHT
#undef QM_SHA512_ROUND
#undef QM_SHA512_NEXT
#undef QM_SHA512_LOAD
#undef QM_SHA512_W
#undef QM_SHA512_SMALL1
#undef QM_SHA512_SMALL0
#undef QM_SHA512_BIG1
#undef QM_SHA512_BIG0

}  // namespace Crypto
}  // namespace LCommon
