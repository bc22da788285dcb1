// RSA-PSS (SHA-512, MGF1 over SHA-1) against OpenSSL as an independent
// signer, verifier and raw RSA engine: both directions of interoperability,
// deliberately damaged encodings, and the exceptions with their location codes.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "OpensslTool.h"
#include "base/LMessageException.h"
#include "crypto/DigiSign3.h"

using namespace LCommon::Crypto;
using namespace CryptoTest;

namespace {

struct KeyCase {
    const char* name;
    int saltLength;
};

// 2041 bits: the encoded message is one byte shorter than the signature.
// 1031 bits: two excess bits in the leftmost byte.
const KeyCase kKeys[] = {{"rsa2048", 64}, {"rsa2041", 64}, {"rsa1031", 20}, {"rsa1024", 20}};

class RsaPss : public ::testing::Test {
protected:
    RsaKey Key(const char* name) { return m_tool.LoadKey(name); }
    static Bytes Salt(int length) { return RandomBytes(static_cast<std::size_t>(length), 99); }

    OpensslTool m_tool;
};

// Big-endian a + b in `size` bytes.
Bytes AddBigEndian(const Bytes& a, const Bytes& b, std::size_t size)
{
    Bytes out(size, 0);
    unsigned int carry = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned int x = i < a.size() ? a[a.size() - 1 - i] : 0;
        const unsigned int y = i < b.size() ? b[b.size() - 1 - i] : 0;
        const unsigned int sum = x + y + carry;
        out[size - 1 - i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
    }
    return out;
}

Bytes Padded(const Bytes& bigEndian, std::size_t size)
{
    return AddBigEndian(bigEndian, Bytes(), size);
}

bool Below(const Bytes& value, const Bytes& modulus)
{
    const Bytes a = Padded(value, value.size());
    const Bytes n = Padded(modulus, value.size());
    return std::memcmp(a.data(), n.data(), a.size()) < 0;
}

}  // namespace

TEST_F(RsaPss, OpensslSignaturesVerifyHere)
{
    for (const KeyCase& keyCase : kKeys) {
        const RsaKey key = Key(keyCase.name);
        auto algorithm = MakeAlgorithm(key, Bytes(), false);
        for (std::size_t length : {0u, 1u, 200u, 5000u}) {
            const Bytes message = RandomBytes(length, static_cast<unsigned int>(length) + 1);
            const Bytes signature = m_tool.SignPss(key, message, keyCase.saltLength);
            ASSERT_EQ(signature.size(), key.Size()) << keyCase.name;
            // Verification takes the salt from the signature: the stored salt
            // only has to have the right length.
            auto verifier = MakeAlgorithm(key, Salt(keyCase.saltLength), false);
            EXPECT_TRUE(verifier->Verify(ToBuffer(message), ToBuffer(signature))) << keyCase.name << " " << length;

            Bytes other = message;
            other.push_back(0);
            EXPECT_FALSE(verifier->Verify(ToBuffer(other), ToBuffer(signature))) << keyCase.name;
            // Same check fed in two pieces.
            verifier->Begin();
            verifier->Update(message.data(), static_cast<unsigned int>(length / 2));
            verifier->Update(ToBuffer(message), static_cast<unsigned int>(length / 2));
            EXPECT_TRUE(verifier->FinishVerify(ToBuffer(signature))) << keyCase.name;
        }
    }
}

TEST_F(RsaPss, OwnSignaturesVerifyWithOpensslAndOnlyWithTheseParameters)
{
    for (const KeyCase& keyCase : kKeys) {
        const RsaKey key = Key(keyCase.name);
        auto algorithm = MakeAlgorithm(key, Salt(keyCase.saltLength), true);
        EXPECT_EQ(algorithm->GetSignatureBitSize(), key.bits);
        EXPECT_EQ(algorithm->GetSignatureSize(), key.Size());
        const Bytes message = RandomBytes(777, 3);
        const Bytes signature = ToBytes(algorithm->Generate(ToBuffer(message)));
        ASSERT_EQ(signature.size(), key.Size());
        EXPECT_TRUE(m_tool.VerifyPss(key, message, signature, keyCase.saltLength)) << keyCase.name;
        EXPECT_TRUE(algorithm->Verify(ToBuffer(message), ToBuffer(signature)));
        // OpenSSL as the negative oracle: another mask hash or salt length fails.
        EXPECT_FALSE(m_tool.VerifyPss(key, message, signature, keyCase.saltLength, "sha512")) << keyCase.name;
        EXPECT_FALSE(m_tool.VerifyPss(key, message, signature, keyCase.saltLength, "sha256")) << keyCase.name;
        EXPECT_FALSE(m_tool.VerifyPss(key, message, signature, keyCase.saltLength - 1)) << keyCase.name;
        EXPECT_FALSE(m_tool.VerifyPss(key, message, signature, keyCase.saltLength + 1)) << keyCase.name;
    }
}

TEST_F(RsaPss, WrongSaltLengthOrMaskHashDoesNotVerify)
{
    const RsaKey key = Key("rsa2048");
    const Bytes message = RandomBytes(100, 5);
    auto expects64 = MakeAlgorithm(key, Salt(64), false);
    auto expects32 = MakeAlgorithm(key, Salt(32), false);
    const Bytes salt32 = m_tool.SignPss(key, message, 32);
    EXPECT_FALSE(expects64->Verify(ToBuffer(message), ToBuffer(salt32)));
    EXPECT_TRUE(expects32->Verify(ToBuffer(message), ToBuffer(salt32)));
    const Bytes mgfSha512 = m_tool.SignPss(key, message, 64, "sha512");
    ASSERT_EQ(mgfSha512.size(), 256u);
    EXPECT_FALSE(expects64->Verify(ToBuffer(message), ToBuffer(mgfSha512)));
}

TEST_F(RsaPss, SigningIsDeterministicAndEveryUpdateFormFeedsTheSameMessage)
{
    const RsaKey key = Key("rsa2048");
    auto algorithm = MakeAlgorithm(key, Salt(64), true);
    const Bytes message = RandomBytes(1000, 11);
    const LBuffer buffer = ToBuffer(message);
    const Bytes oneShot = ToBytes(algorithm->Generate(buffer));
    EXPECT_EQ(ToBytes(algorithm->Generate(buffer)), oneShot);

    algorithm->Begin();
    algorithm->Update(LBuffer(message.data(), 100));              // [0, 100)
    algorithm->Update(buffer, 100u, 300u);                        // [100, 400)
    algorithm->Update(message.data() + 400, 100u);                // [400, 500)
    algorithm->Update(buffer, 500u, 0u);                          // nothing
    algorithm->Update(buffer, 500u);                              // [500, 1000)
    EXPECT_EQ(ToBytes(algorithm->FinishGenerate()), oneShot);

    // Begin discards what was fed before.
    algorithm->Update(buffer);
    algorithm->Begin();
    algorithm->Update(buffer);
    EXPECT_TRUE(algorithm->FinishVerify(ToBuffer(oneShot)));

    // Out-of-range pieces are refused instead of reading past the buffer.
    EXPECT_THROW(algorithm->Update(buffer, 1001u), LMessageException);
    EXPECT_THROW(algorithm->Update(buffer, 999u, 2u), LMessageException);
    EXPECT_THROW(algorithm->Update(buffer, 1u, 0xFFFFFFFFu), LMessageException);
}

// Signatures over encodings taken from OpenSSL's own signature and altered,
// then signed with raw RSA by OpenSSL: each alteration alone must fail.
TEST_F(RsaPss, DamagedEncodingsDoNotVerify)
{
    const RsaKey key = Key("rsa2048");
    const unsigned int k = key.Size();
    auto verifier = MakeAlgorithm(key, Salt(64), false);
    const std::size_t dbLength = k - 64 - 1;
    const std::size_t separator = dbLength - 64 - 1;

    bool checkedTopBit = false;
    for (unsigned int attempt = 0; attempt < 40 && !checkedTopBit; ++attempt) {
        const Bytes message = RandomBytes(64, 1000 + attempt);
        const Bytes em = m_tool.RawPublic(key, m_tool.SignPss(key, message, 64));
        ASSERT_EQ(em.size(), k);
        ASSERT_EQ(em[k - 1], 0xBC);
        auto check = [&](const Bytes& encoded) {
            const Bytes signature = m_tool.RawPrivate(key, encoded);
            EXPECT_EQ(signature.size(), k);
            return verifier->Verify(ToBuffer(message), ToBuffer(signature));
        };
        if (attempt == 0) {
            EXPECT_TRUE(check(em)) << "unaltered encoding";
            Bytes trailer = em;
            trailer[k - 1] ^= 0x01;
            EXPECT_FALSE(check(trailer)) << "trailer byte";
            Bytes padding = em;
            padding[10] ^= 0x20;
            EXPECT_FALSE(check(padding)) << "nonzero padding";
            Bytes noSeparator = em;
            noSeparator[separator] ^= 0x01;
            EXPECT_FALSE(check(noSeparator)) << "separator byte";
            Bytes hash = em;
            hash[dbLength + 3] ^= 0x80;
            EXPECT_FALSE(check(hash)) << "hash";
        }
        // The bit above emBits, set while the value stays below the modulus.
        Bytes topBit = em;
        topBit[0] |= 0x80;
        if (Below(topBit, key.components[0])) {
            EXPECT_FALSE(check(topBit)) << "leftmost bit";
            checkedTopBit = true;
        }
    }
    EXPECT_TRUE(checkedTopBit) << "no encoding left room below the modulus";
}

TEST_F(RsaPss, ByteAboveTheEncodedMessageMustBeZero)
{
    const RsaKey key = Key("rsa2041");
    ASSERT_EQ(key.Size(), 256u);
    auto verifier = MakeAlgorithm(key, Salt(64), false);
    bool checked = false;
    for (unsigned int attempt = 0; attempt < 40 && !checked; ++attempt) {
        const Bytes message = RandomBytes(50, 2000 + attempt);
        Bytes em = m_tool.RawPublic(key, m_tool.SignPss(key, message, 64));
        ASSERT_EQ(em.size(), 256u);
        ASSERT_EQ(em[0], 0);
        em[0] = 0x01;
        if (!Below(em, key.components[0])) continue;
        const Bytes signature = m_tool.RawPrivate(key, em);
        ASSERT_EQ(signature.size(), 256u);
        EXPECT_FALSE(verifier->Verify(ToBuffer(message), ToBuffer(signature)));
        checked = true;
    }
    EXPECT_TRUE(checked);
}

TEST_F(RsaPss, SignatureValueNotBelowTheModulusDoesNotVerify)
{
    const RsaKey key = Key("rsa2041");
    auto verifier = MakeAlgorithm(key, Salt(64), false);
    const Bytes message = RandomBytes(10, 4);
    const Bytes signature = m_tool.SignPss(key, message, 64);
    ASSERT_TRUE(verifier->Verify(ToBuffer(message), ToBuffer(signature)));
    // s + n has the same residue as s: accepting it would skip the range check.
    const Bytes shifted = AddBigEndian(signature, key.components[0], 256);
    EXPECT_FALSE(verifier->Verify(ToBuffer(message), ToBuffer(shifted)));
    EXPECT_FALSE(verifier->Verify(ToBuffer(message), ToBuffer(Padded(key.components[0], 256))));
    EXPECT_FALSE(verifier->Verify(ToBuffer(message), ToBuffer(Bytes(256, 0xFF))));
}

TEST_F(RsaPss, KeyTooShortForHashAndSaltCannotSign)
{
    // 1024 bits leave 128 bytes, fewer than hash + 64-byte salt + 2: OpenSSL agrees.
    const RsaKey key = Key("rsa1024");
    auto algorithm = MakeAlgorithm(key, Salt(64), true);
    const Bytes message = RandomBytes(10, 6);
    EXPECT_TRUE(m_tool.SignPss(key, message, 64).empty());
    try {
        algorithm->Generate(ToBuffer(message));
        ADD_FAILURE() << "no exception";
    } catch (const SignatureAlgorithm::Exception& e) {
        EXPECT_EQ(e.GetLine(), 118);
    }
    EXPECT_FALSE(algorithm->Verify(ToBuffer(message), ToBuffer(Bytes(128, 0x11))));
}

namespace {

template <class Expected>
int LocationOf(const std::function<void()>& action, const char* function)
{
    try {
        action();
    } catch (const Expected& e) {
        EXPECT_NE(std::string(e.GetSignature()).find(function), std::string::npos) << e.GetSignature();
        const CryptoException& root = e;  // every one is a CryptoException
        return root.GetLine();
    } catch (...) {
        ADD_FAILURE() << "another exception";
        return -1;
    }
    ADD_FAILURE() << "no exception";
    return -1;
}

// An algorithm whose engine has no key.
class KeylessEngine : public SignatureEngine {
public:
    std::uint64_t GetBitSize() const override { return 0; }
    std::uint64_t GetByteSize() const override { return 0; }
    void Begin() override {}
    void Update(const void*, std::size_t) override {}
    int FinishGenerate(unsigned char*) override { return -1; }
    bool FinishVerify(const unsigned char*) override { return true; }
};

class KeylessAlgorithm : public SignatureAlgorithm {
public:
    KeylessAlgorithm() : SignatureAlgorithm(&m_engine) {}

private:
    KeylessEngine m_engine;
};

}  // namespace

TEST_F(RsaPss, ExceptionsCarryTheirLocationCodes)
{
    const RsaKey key = Key("rsa2048");
    const LBuffer n = LittleEndianComponent(key.components[0], 256);
    const LBuffer e = LittleEndianComponent(key.components[1], 256);
    const LBuffer none;
    typedef SignatureAlgorithm::InvalidKeyException InvalidKey;
    typedef SignatureAlgorithm::Exception Failure;
    typedef SignatureAlgorithm::InvalidSignatureSizeException BadSize;
    typedef SignatureAlgorithm::KeyNotSetException NoKey;

    EXPECT_EQ(LocationOf<InvalidKey>([&] { DigiSign3(1023, n, e, none, none, none, none, none, none, none); }, "DigiSign3"), 56);
    EXPECT_EQ(LocationOf<InvalidKey>([&] { DigiSign3(2049, n, e, none, none, none, none, none, none, none); }, "DigiSign3"), 56);
    // A modulus of another size than declared, or an even one, cannot be used.
    EXPECT_EQ(LocationOf<Failure>([&] { DigiSign3(2047, n, e, none, none, none, none, none, none, none); }, "DigiSign3"), 57);
    Bytes even = key.components[0];
    even.back() &= 0xFE;
    EXPECT_EQ(LocationOf<Failure>([&] { DigiSign3(2048, LittleEndianComponent(even, 256), e, none, none, none, none, none, none, none); }, "DigiSign3"), 57);

    // A public key verifies but cannot sign.
    auto publicOnly = MakeAlgorithm(key, Salt(64), false);
    const LBuffer message = ToBuffer(RandomBytes(20, 8));
    EXPECT_EQ(LocationOf<Failure>([&] { publicOnly->Begin(); publicOnly->FinishGenerate(); }, "FinishGenerate"), 88);
    EXPECT_EQ(LocationOf<Failure>([&] { publicOnly->Generate(message); }, "Generate"), 118);
    EXPECT_EQ(LocationOf<BadSize>([&] { publicOnly->FinishVerify(ToBuffer(Bytes(255, 1))); }, "FinishVerify"), 96);
    EXPECT_EQ(LocationOf<BadSize>([&] { publicOnly->Verify(message, ToBuffer(Bytes(257, 1))); }, "Verify"), 126);
    EXPECT_EQ(LocationOf<BadSize>([&] { publicOnly->Verify(message, LBuffer()); }, "Verify"), 126);

    KeylessAlgorithm keyless;
    EXPECT_EQ(LocationOf<NoKey>([&] { keyless.GetSignatureBitSize(); }, "GetSignatureBitSize"), 33);
    EXPECT_EQ(LocationOf<NoKey>([&] { keyless.GetSignatureSize(); }, "GetSignatureSize"), 41);
    // Without a key nothing verifies, even when the engine would say so.
    EXPECT_FALSE(keyless.Verify(message, LBuffer()));
}

namespace {

bool Contains(const unsigned char* storage, std::size_t size, const Bytes& needle)
{
    for (std::size_t i = 0; i + needle.size() <= size; ++i) {
        if (std::memcmp(storage + i, needle.data(), needle.size()) == 0) return true;
    }
    return false;
}

}  // namespace

// The object's storage holds no key, salt or hash state once it is destroyed,
// and none when its construction failed.
TEST_F(RsaPss, EngineStateIsWipedOnDestructionAndFailedConstruction)
{
    const RsaKey key = Key("rsa2048");
    const LBuffer n = LittleEndianComponent(key.components[0], 256);
    const LBuffer e = LittleEndianComponent(key.components[1], 256);
    const LBuffer d = LittleEndianComponent(key.components[2], 256);
    const Bytes salt = Salt(64);
    const Bytes nLow(n.Data(), n.Data() + 32);
    const Bytes dLow(d.Data(), d.Data() + 32);
    const Bytes saltHead(salt.begin(), salt.begin() + 32);
    const LBuffer none;

    alignas(DigiSign3) unsigned char storage[sizeof(DigiSign3)];
    DigiSign3* algorithm = new (storage) DigiSign3(2048, n, e, d, none, none, none, none, none, ToBuffer(salt));
    algorithm->Generate(ToBuffer(RandomBytes(300, 9)));
    algorithm->Update(RandomBytes(100, 9).data(), 100);  // leave message state behind
    ASSERT_TRUE(Contains(storage, sizeof(storage), nLow));
    ASSERT_TRUE(Contains(storage, sizeof(storage), dLow));
    ASSERT_TRUE(Contains(storage, sizeof(storage), saltHead));
    algorithm->~DigiSign3();
    EXPECT_FALSE(Contains(storage, sizeof(storage), nLow));
    EXPECT_FALSE(Contains(storage, sizeof(storage), dLow));
    EXPECT_FALSE(Contains(storage, sizeof(storage), saltHead));
    std::size_t nonzero = 0;
    for (unsigned char byte : storage) nonzero += byte != 0;
    EXPECT_LT(nonzero, 64u) << "more than object headers survived";

    // The private exponent is loaded before the modulus is found unusable.
    Bytes even = key.components[0];
    even.back() &= 0xFE;
    std::memset(storage, 0, sizeof(storage));
    EXPECT_THROW(new (storage) DigiSign3(2048, LittleEndianComponent(even, 256), e, d, none, none, none, none, none,
                                         ToBuffer(salt)),
                 SignatureAlgorithm::Exception);
    EXPECT_FALSE(Contains(storage, sizeof(storage), dLow));
}
