// Benchmarks (label bench): checking a signed 32 MiB image against OpenSSL
// hashing the same number of bytes with SHA-512, and one RSA-2048 signature
// check against `openssl speed` on this machine. Both sides are timed in CPU
// time (user and system), as `openssl speed` is: on a shared machine wall
// time mostly measures the wait for a core. Each prints its ratio; the
// bounds only catch gross regressions, since shared machines are noisy, and
// are off in sanitizer builds, which slow this code but not OpenSSL.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "ImageSigner.h"
#include "OpensslTool.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeValidator.h"
#include "support/PeBuilder.h"

using namespace LCommon::Crypto;
using namespace LCommon::Crypto::LiveImageSigning2;
using namespace CryptoTest;
using TestSupport::PeBuilder;

namespace {

// CPU seconds (user and system) of this process, or of its waited-for
// children (the openssl commands).
double CpuSeconds(int who)
{
    rusage usage;
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Best of `runs`, to keep cache and scheduling noise out.
template <class Action>
double Best(int runs, int who, Action action)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double start = CpuSeconds(who);
        action();
        best = std::min(best, CpuSeconds(who) - start);
    }
    return best;
}

}  // namespace

TEST(CryptoBench, SignedImageCheckAgainstOpensslSha512)
{
    OpensslTool tool;
    const RsaKey key = tool.LoadKey("rsa2048");
    PeBuilder builder(PeBuilder::Format::Pe32Plus);
    const std::size_t text = builder.AddSection({".text", PeBuilder::SectionCode, RandomBytes(32u << 20, 1)});
    std::vector<PeBuilder::Relocation> relocations;
    for (std::uint32_t offset = 0; offset < (32u << 20); offset += 4096) relocations.push_back({text, offset, PeBuilder::RelocDir64});
    builder.AddRelocationSection(relocations);
    builder.AddImportSection({{"ntoskrnl.exe", {"IoCreateDevice"}}});
    builder.AddSection({".lisign2", PeBuilder::SectionReadOnlyData, Bytes(264, 0)});
    Bytes image = builder.Bytes();
    ImageSign::SignImage(image, MakeAlgorithm(key, RandomBytes(64, 2), true));
    auto verifier = MakeAlgorithm(key, Bytes(64, 0), false);

    std::uint32_t result = 0;
    const double ours = Best(3, RUSAGE_SELF, [&] {
        PeSignatureRawReader reader;
        const LBuffer record = reader.Read(image.data(), image.size(), 264);
        result = PeValidator(verifier, image.data(), image.size(), record).GetResult();
    });
    ASSERT_EQ(result, 1u);

    WriteFile(tool.Path("bytes"), Bytes(image.size(), 0x5A));
    const std::string command = "openssl dgst -sha512 '" + tool.Path("bytes") + "'";
    const double openssl = Best(3, RUSAGE_CHILDREN, [&] { ASSERT_TRUE(OpensslTool::Run(command)); });
    const double ratio = ours / openssl;
    std::printf("signed %.1f MiB image checked in %.3f s; openssl dgst -sha512 over the same bytes %.3f s; ratio %.2f\n",
                image.size() / 1048576.0, ours, openssl, ratio);
    RecordProperty("ratio", std::to_string(ratio));
#ifndef QM_BENCH_NO_BOUNDS
    EXPECT_LT(ratio, 8.0);
#endif
}

TEST(CryptoBench, Rsa2048VerificationAgainstOpensslSpeed)
{
    OpensslTool tool;
    const RsaKey key = tool.LoadKey("rsa2048");
    auto verifier = MakeAlgorithm(key, Bytes(64, 0), false);
    const Bytes message = RandomBytes(32, 3);
    const LBuffer signature = ToBuffer(tool.SignPss(key, message, 64));
    const LBuffer buffer = ToBuffer(message);
    const int rounds = 200;
    bool all = true;
    const double ours = Best(3, RUSAGE_SELF, [&] {
        for (int i = 0; i < rounds; ++i) all = verifier->Verify(buffer, signature) && all;
    }) / rounds;
    ASSERT_TRUE(all);

    // "rsa 2048 bits 0.000318s 0.000018s   3140.0  56974.2": the second time is one verification.
    const std::string output = OpensslTool::Capture("openssl speed -seconds 1 rsa2048");
    const std::size_t line = output.find("rsa 2048 bits");
    ASSERT_NE(line, std::string::npos) << output;
    std::istringstream fields(output.substr(line + 13));
    std::string sign, verify;
    fields >> sign >> verify;
    const double openssl = std::stod(verify);
    ASSERT_GT(openssl, 0.0);
    const double ratio = ours / openssl;
    std::printf("RSA-2048 check %.1f us; openssl speed %.1f us; ratio %.1f\n", ours * 1e6, openssl * 1e6, ratio);
    RecordProperty("ratio", std::to_string(ratio));
#ifndef QM_BENCH_NO_BOUNDS
    EXPECT_LT(ratio, 100.0);
#endif
}
