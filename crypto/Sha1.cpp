#include "crypto/Sha1.h"

#include <cstring>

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
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return __builtin_bswap32(v);
#else
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
#endif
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

// As in Sha512.cpp: rounds written out with the five variables renamed from
// round to round, and the schedule kept as a 16-word ring. The mask of an
// RSA check runs this some twenty times.
#define QM_SHA1_W(t) w[(t) & 15]
#define QM_SHA1_LOAD(t) (QM_SHA1_W(t) = LoadBig32(block + 4 * (t)))
#define QM_SHA1_NEXT(t) \
    (QM_SHA1_W(t) = Rotl(QM_SHA1_W((t) + 13) ^ QM_SHA1_W((t) + 8) ^ QM_SHA1_W((t) + 2) ^ QM_SHA1_W(t), 1))
#define QM_SHA1_CHOOSE(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define QM_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define QM_SHA1_MAJORITY(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define QM_SHA1_ROUND(a, b, c, d, e, F, k, word)      \
    {                                               \
        e += Rotl(a, 5) + F(b, c, d) + (k) + (word); \
        b = Rotl(b, 30);                            \
    }
#define QM_SHA1_FIVE(t, F, k, WORD)                            \
    QM_SHA1_ROUND(a, b, c, d, e, F, k, WORD((t) + 0))          \
    QM_SHA1_ROUND(e, a, b, c, d, F, k, WORD((t) + 1))          \
    QM_SHA1_ROUND(d, e, a, b, c, F, k, WORD((t) + 2))          \
    QM_SHA1_ROUND(c, d, e, a, b, F, k, WORD((t) + 3))          \
    QM_SHA1_ROUND(b, c, d, e, a, F, k, WORD((t) + 4))
#define QM_SHA1_TWENTY(t, F, k)                                                                               \
    QM_SHA1_FIVE(t, F, k, QM_SHA1_NEXT) QM_SHA1_FIVE((t) + 5, F, k, QM_SHA1_NEXT)                           \
        QM_SHA1_FIVE((t) + 10, F, k, QM_SHA1_NEXT) QM_SHA1_FIVE((t) + 15, F, k, QM_SHA1_NEXT)

void Sha1::Compress(const unsigned char* block)
{
    std::uint32_t w[16];
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    QM_SHA1_FIVE(0, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_LOAD)
    QM_SHA1_FIVE(5, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_LOAD)
    QM_SHA1_FIVE(10, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_LOAD)
    QM_SHA1_ROUND(a, b, c, d, e, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_LOAD(15))
    QM_SHA1_ROUND(e, a, b, c, d, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_NEXT(16))
    QM_SHA1_ROUND(d, e, a, b, c, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_NEXT(17))
    QM_SHA1_ROUND(c, d, e, a, b, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_NEXT(18))
    QM_SHA1_ROUND(b, c, d, e, a, QM_SHA1_CHOOSE, 0x5A827999u, QM_SHA1_NEXT(19))
    QM_SHA1_TWENTY(20, QM_SHA1_PARITY, 0x6ED9EBA1u)
    QM_SHA1_TWENTY(40, QM_SHA1_MAJORITY, 0x8F1BBCDCu)
    QM_SHA1_TWENTY(60, QM_SHA1_PARITY, 0xCA62C1D6u)
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

#undef QM_SHA1_TWENTY
#undef QM_SHA1_FIVE
#undef QM_SHA1_ROUND
#undef QM_SHA1_MAJORITY
#undef QM_SHA1_PARITY
#undef QM_SHA1_CHOOSE
#undef QM_SHA1_NEXT
#undef QM_SHA1_LOAD
#undef QM_SHA1_W

}  // namespace Crypto
}  // namespace LCommon
