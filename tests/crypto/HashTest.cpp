// SHA-1 and SHA-512 against the NIST SHAVS vectors (short, long and Monte
// Carlo messages), and incremental feeding at every block boundary.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "OpensslTool.h"
#include "crypto/Sha1.h"
#include "crypto/Sha512.h"

using namespace LCommon::Crypto;
using CryptoTest::Bytes;

namespace {

struct Record {
    std::size_t bits = 0;
    Bytes message;
    Bytes digest;
};

Bytes FromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "Key = value" lines of a .rsp file (CRLF line endings), in order.
std::vector<std::pair<std::string, std::string>> ReadPairs(const std::string& file)
{
    const std::string path = std::string(QM_CRYPTO_VECTORS_DIR) + "/hashes/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "vector file missing: " << path << " (package python3-cryptography-vectors)";
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        pairs.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return pairs;
}

std::vector<Record> ReadMessages(const std::string& file)
{
    std::vector<Record> records;
    Record current;
    for (const auto& pair : ReadPairs(file)) {
        if (pair.first == "Len") {
            current = Record();
            current.bits = std::stoul(pair.second);
        } else if (pair.first == "Msg") {
            // Len = 0 carries a dummy "00".
            current.message = current.bits == 0 ? Bytes() : FromHex(pair.second);
        } else if (pair.first == "MD") {
            current.digest = FromHex(pair.second);
            records.push_back(current);
        }
    }
    return records;
}

template <class Hash>
Bytes Digest(const Bytes& message)
{
    Hash hash;
    hash.Update(message.data(), message.size());
    Bytes out(Hash::DigestSize);
    hash.Finish(out.data());
    return out;
}

template <class Hash>
void CheckMessages(const std::string& file, std::size_t minimumCount)
{
    const std::vector<Record> records = ReadMessages(file);
    ASSERT_GE(records.size(), minimumCount) << file;
    for (const Record& record : records) {
        ASSERT_EQ(record.message.size() * 8, record.bits) << file;
        EXPECT_EQ(Digest<Hash>(record.message), record.digest) << file << " Len = " << record.bits;
    }
}

// SHAVS Monte Carlo: each checkpoint is the last of 1000 chained digests.
template <class Hash>
void CheckMonteCarlo(const std::string& file)
{
    const auto pairs = ReadPairs(file);
    ASSERT_FALSE(pairs.empty());
    ASSERT_EQ(pairs[0].first, "Seed");
    Bytes seed = FromHex(pairs[0].second);
    std::size_t checkpoints = 0;
    for (const auto& pair : pairs) {
        if (pair.first != "MD") continue;
        Bytes md[3] = {seed, seed, seed};
        Bytes next;
        for (int i = 3; i < 1003; ++i) {
            Hash hash;
            for (const Bytes& part : md) hash.Update(part.data(), part.size());
            next.assign(Hash::DigestSize, 0);
            hash.Finish(next.data());
            md[0] = md[1];
            md[1] = md[2];
            md[2] = next;
        }
        seed = next;
        ASSERT_EQ(seed, FromHex(pair.second)) << file << " checkpoint " << checkpoints;
        ++checkpoints;
    }
    EXPECT_EQ(checkpoints, 100u);
}

// Feeding a message in pieces split around every position of two blocks gives
// the one-shot digest, and one object hashes consecutive messages independently.
template <class Hash>
void CheckPieces()
{
    const Bytes message = CryptoTest::RandomBytes(3 * Hash::BlockSize + 17, 7);
    const Bytes expected = Digest<Hash>(message);
    Hash hash;
    for (std::size_t split = 0; split <= 2 * Hash::BlockSize + 1; ++split) {
        for (std::size_t second : {std::size_t(1), std::size_t(Hash::BlockSize - 1), std::size_t(Hash::BlockSize)}) {
            const std::size_t b = std::min(message.size(), split + second);
            hash.Update(message.data(), split);
            hash.Update(message.data() + split, b - split);
            hash.Update(message.data() + b, message.size() - b);
            Bytes out(Hash::DigestSize);
            hash.Finish(out.data());
            ASSERT_EQ(out, expected) << "split at " << split << " and " << b;
        }
    }
    // Reset drops what was fed before.
    hash.Update(message.data(), 5);
    hash.Reset();
    hash.Update(message.data(), message.size());
    Bytes out(Hash::DigestSize);
    hash.Finish(out.data());
    EXPECT_EQ(out, expected);
}

}  // namespace

TEST(Sha1, NistShortMessages) { CheckMessages<Sha1>("SHA1/SHA1ShortMsg.rsp", 65); }
TEST(Sha1, NistLongMessages) { CheckMessages<Sha1>("SHA1/SHA1LongMsg.rsp", 64); }
TEST(Sha1, NistMonteCarlo) { CheckMonteCarlo<Sha1>("SHA1/SHA1Monte.rsp"); }
TEST(Sha1, PiecesGiveTheOneShotDigest) { CheckPieces<Sha1>(); }

TEST(Sha512, NistShortMessages) { CheckMessages<Sha512>("SHA2/SHA512ShortMsg.rsp", 129); }
TEST(Sha512, NistLongMessages) { CheckMessages<Sha512>("SHA2/SHA512LongMsg.rsp", 128); }
TEST(Sha512, NistMonteCarlo) { CheckMonteCarlo<Sha512>("SHA2/SHA512Monte.rsp"); }
TEST(Sha512, PiecesGiveTheOneShotDigest) { CheckPieces<Sha512>(); }
