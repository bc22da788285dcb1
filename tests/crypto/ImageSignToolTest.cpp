// The image-sign tool's pieces on real linker output (mingw-w64, both
// machines) and on its key files, with the PE builder's checksum and OpenSSL
// as independent references.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "ImagePreparer.h"
#include "ImageSigner.h"
#include "KeyFile.h"
#include "OpensslTool.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeValidator.h"
#include "crypto/SigningException.h"
#include "support/PeBuilder.h"

using namespace LCommon::Crypto;
using namespace LCommon::Crypto::LiveImageSigning2;
using namespace CryptoTest;

namespace {

const char* const kDriverSource =
    "__attribute__((section(\".lisign2\"), used)) const unsigned char signature_record[264] = {1};\n"
    "static int table[4] = {1, 2, 3, 4};\n"
    "int *pointers[2] = {&table[0], &table[2]};\n"
    "__declspec(dllimport) void __stdcall Sleep(unsigned long);\n"
    "int main(void) { Sleep(0); return *pointers[1]; }\n";

std::uint32_t Validate(const Bytes& file, LPtrRef<SignatureAlgorithm> algorithm)
{
    PeSignatureRawReader reader;
    const LBuffer record = reader.Read(file.data(), file.size(), algorithm->GetSignatureSize() + 8);
    return PeValidator(algorithm, file.data(), file.size(), record).GetResult();
}

std::string TestKey(const char* name)
{
    return std::string(QM_TEST_KEYS_DIR) + "/" + name;
}

// Links the small driver-like program with mingw-w64; returns the image's path.
std::string CompileDriver(OpensslTool& tool, const std::string& compiler)
{
    WriteFile(tool.Path("drv.c"), Bytes(kDriverSource, kDriverSource + std::strlen(kDriverSource)));
    const std::string output = tool.Path(compiler + ".exe");
    EXPECT_TRUE(OpensslTool::Run(compiler + " -O1 -Wl,--dynamicbase -o '" + output + "' '" + tool.Path("drv.c") + "'"))
        << compiler << " is needed (package g++-mingw-w64)";
    return output;
}

// Runs the image-sign binary; returns its exit code and fills `output` with what it printed.
int RunTool(const std::string& arguments, std::string& output)
{
    const std::string command = std::string("'") + QM_IMAGE_SIGN_TOOL + "' " + arguments + " 2>&1";
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char chunk[1024];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ImageSignTool, SignsAndVerifiesMingwImagesForBothMachines)
{
    OpensslTool tool;
    const ImageSign::RsaKeyComponents key = ImageSign::ReadKeyFile(TestKey("test-only-private.key"));
    const ImageSign::RsaKeyComponents publicKey = ImageSign::ReadKeyFile(TestKey("test-only-public.key"));
    ASSERT_EQ(key.Bits(), 2048u);
    ASSERT_FALSE(publicKey.HasPrivatePart());
    auto signer = ImageSign::MakeAlgorithm(key, false, RandomBytes(64, 5));
    auto verifier = ImageSign::MakeAlgorithm(publicKey, true, Bytes(64, 0));

    for (const std::string compiler : {"x86_64-w64-mingw32-gcc", "i686-w64-mingw32-gcc"}) {
        Bytes image = ReadFile(CompileDriver(tool, compiler));
        ASSERT_FALSE(image.empty());

        // ld marks .reloc discardable: such an image cannot be signed until prepared.
        Bytes unprepared = image;
        try {
            ImageSign::SignImage(unprepared, signer);
            ADD_FAILURE() << "signed an unprepared image";
        } catch (const InvalidImageException& e) {
            EXPECT_EQ(e.GetLine(), 51);
        }
        const std::vector<std::string> changes = ImageSign::PrepareImage(image, 264);
        ASSERT_EQ(changes.size(), 1u) << compiler;
        EXPECT_NE(changes[0].find(".reloc"), std::string::npos);
        EXPECT_TRUE(ImageSign::PrepareImage(image, 264).empty()) << "a prepared image needs nothing more";

        ImageSign::SignImage(image, signer);
        ImageSign::UpdateChecksum(image);
        EXPECT_EQ(Validate(image, verifier), 1u) << compiler;

        // Code is covered (16 bytes, more than relocated fields can hide).
        const std::uint32_t lfanew = image[0x3C] | (image[0x3D] << 8);
        const std::uint32_t table = lfanew + 24 + (image[lfanew + 20] | (image[lfanew + 21] << 8));
        const std::uint32_t textRaw = image[table + 20] | (image[table + 21] << 8) | (image[table + 22] << 16);
        Bytes tampered = image;
        for (std::uint32_t i = 0; i < 16; ++i) tampered[textRaw + 0x20 + i] ^= 0x01;
        EXPECT_EQ(Validate(tampered, verifier), 0u) << compiler;
    }
}

TEST(ImageSignTool, ImportedOpensslKeysSignWhatOpensslVerifies)
{
    OpensslTool tool;
    const RsaKey reference = tool.LoadKey("rsa2048");
    const std::string text = OpensslTool::Capture("openssl pkey -in '" + reference.privatePem + "' -text -noout");
    const ImageSign::RsaKeyComponents imported = ImageSign::ParseOpensslText(text);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(imported.components[i], reference.components[i]) << "component " << i;

    ImageSign::WriteKeyFile(tool.Path("k"), imported, false);
    ImageSign::WriteKeyFile(tool.Path("p"), imported, true);
    const ImageSign::RsaKeyComponents reread = ImageSign::ReadKeyFile(tool.Path("k"));
    const ImageSign::RsaKeyComponents rereadPublic = ImageSign::ReadKeyFile(tool.Path("p"));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reread.components[i], imported.components[i]);
    EXPECT_EQ(rereadPublic.components[0], imported.components[0]);
    EXPECT_TRUE(rereadPublic.components[2].empty());

    const Bytes message = RandomBytes(300, 8);
    const Bytes signature = ToBytes(ImageSign::MakeAlgorithm(reread, false, RandomBytes(64, 1))->Generate(ToBuffer(message)));
    EXPECT_TRUE(tool.VerifyPss(reference, message, signature, 64));

    // Bad files are refused with their line.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"ab\nxyz\n", ":2: not a hexadecimal number"},
        {"ab\n", "found 1"},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", ":9: more than 8 components"},
    };
    for (const auto& b : bad) {
        std::ofstream(tool.Path("bad")) << b.first;
        try {
            ImageSign::ReadKeyFile(tool.Path("bad"));
            ADD_FAILURE() << b.first;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.second), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ImageSign::ParseOpensslText("modulus:\n    00:c5\n"), std::runtime_error);
}

TEST(ImageSignTool, ChecksumMatchesTheBuildersWindowsChecksum)
{
    for (auto format : {TestSupport::PeBuilder::Format::Pe32, TestSupport::PeBuilder::Format::Pe32Plus}) {
        TestSupport::PeBuilder builder(format);
        builder.AddSection({".text", TestSupport::PeBuilder::SectionCode, RandomBytes(0x433, 9)});
        builder.SetOverlay(RandomBytes(77, 10));  // an odd file length
        const TestSupport::PeBuilder::Image image = builder.Build();
        const std::uint32_t field = image.optionalHeaderOffset + 64;
        const std::uint32_t expected = image.bytes[field] | (image.bytes[field + 1] << 8) |
                                       (image.bytes[field + 2] << 16) | (std::uint32_t(image.bytes[field + 3]) << 24);
        EXPECT_EQ(ImageSign::ComputeChecksum(image.bytes), expected);
        Bytes cleared = image.bytes;
        for (int i = 0; i < 4; ++i) cleared[field + i] = 0;
        ImageSign::UpdateChecksum(cleared);
        EXPECT_EQ(cleared, image.bytes);
    }
}

#include "crypto/ProductSigningKey.h"

// The configured key file becomes the embedded constants, little-endian.
TEST(ImageSignTool, EmbeddedPublicKeyIsTheConfiguredKeyFile)
{
    const ImageSign::RsaKeyComponents key = ImageSign::ReadKeyFile(QM_IMAGE_SIGNING_PUBLIC_KEY);
    ASSERT_EQ(key.Bits(), kProductSigningKeyBits);
    const Bytes modulus = ToBytes(LittleEndianComponent(key.components[0], 256));
    const Bytes exponent = ToBytes(LittleEndianComponent(key.components[1], 256));
    EXPECT_EQ(Bytes(kProductSigningModulus, kProductSigningModulus + 256), modulus);
    EXPECT_EQ(Bytes(kProductSigningExponent, kProductSigningExponent + 256), exponent);
}

// The command line end to end: key import, prepare, sign, verify, refusals.
TEST(ImageSignTool, CommandLine)
{
    OpensslTool tool;
    std::string out;
    const std::string keyText = tool.Path("key.txt");
    const std::string text = OpensslTool::Capture("openssl pkey -in '" + std::string(QM_CRYPTO_DATA_DIR) + "/rsa2048.pem' -text -noout");
    WriteFile(keyText, Bytes(text.begin(), text.end()));
    const std::string key = tool.Path("private.key"), pub = tool.Path("public.key");
    EXPECT_EQ(RunTool("import-key '" + key + "' '" + pub + "' < '" + keyText + "'", out), 0) << out;

    const std::string image = CompileDriver(tool, "x86_64-w64-mingw32-gcc");
    EXPECT_EQ(RunTool("sign --key '" + key + "' '" + image + "'", out), 2);
    EXPECT_NE(out.find("InvalidImageException (location 51)"), std::string::npos) << out;
    EXPECT_EQ(RunTool("verify --pubkey '" + pub + "' '" + image + "'", out), 1) << out;
    EXPECT_EQ(out, "invalid\n");

    EXPECT_EQ(RunTool("prepare '" + image + "'", out), 0) << out;
    EXPECT_NE(out.find(".reloc"), std::string::npos) << out;
    EXPECT_EQ(RunTool("sign --key '" + key + "' '" + image + "'", out), 0) << out;
    EXPECT_EQ(RunTool("verify --pubkey '" + pub + "' '" + image + "'", out), 0) << out;
    EXPECT_EQ(out, "valid\n");
    // The test pair's public key is another key.
    EXPECT_EQ(RunTool("verify --pubkey '" + TestKey("test-only-public.key") + "' '" + image + "'", out), 1) << out;

    // Signing needs the private key; a file that is not an image is refused.
    EXPECT_EQ(RunTool("sign --key '" + pub + "' '" + image + "'", out), 2);
    EXPECT_NE(out.find("public key"), std::string::npos) << out;
    EXPECT_EQ(RunTool("verify --pubkey '" + pub + "' '" + keyText + "'", out), 2);
    EXPECT_NE(out.find("location 74"), std::string::npos) << out;
    EXPECT_EQ(RunTool("sign --key '" + key + "' '" + tool.Path("missing.exe") + "'", out), 2);
    EXPECT_EQ(RunTool("sign '" + image + "'", out), 2);
    EXPECT_NE(out.find("usage"), std::string::npos);
}

// The outside-signer flow: image-sign writes the digest, OpenSSL signs it with
// the PSS options the check uses, image-sign attaches the result only when it
// verifies with the installer's validator (so the digest is the one it computes).
TEST(ImageSignTool, OutsideSignerSignsTheDigestAndAttachChecksIt)
{
    OpensslTool tool;
    std::string out;
    const std::string image = CompileDriver(tool, "i686-w64-mingw32-gcc");
    ASSERT_EQ(RunTool("prepare '" + image + "'", out), 0) << out;
    const std::string pem = TestKey("test-only-private.pem"), pub = TestKey("test-only-public.key");
    auto opensslSign = [&](const std::string& key, int saltLength, const std::string& output) {
        return OpensslTool::Run("openssl pkeyutl -sign -inkey '" + key +
                                "' -pkeyopt digest:sha512 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:" +
                                std::to_string(saltLength) + " -pkeyopt rsa_mgf1_md:sha1 -in '" +
                                tool.Path("digest") + "' -out '" + output + "'");
    };

    // Signed in one step, the image's own digest is what a second signer signs.
    const Bytes prepared = ReadFile(image);
    ASSERT_EQ(RunTool("digest '" + image + "' '" + tool.Path("digest") + "'", out), 0) << out;
    const Bytes digest = ReadFile(tool.Path("digest"));
    ASSERT_EQ(digest.size(), 64u);
    {
        Bytes signedImage = prepared;
        ImageSign::SignImage(signedImage, ImageSign::MakeAlgorithm(ImageSign::ReadKeyFile(TestKey("test-only-private.key")),
                                                                   false, RandomBytes(64, 3)));
        WriteFile(tool.Path("signed.exe"), signedImage);
        ASSERT_EQ(RunTool("digest '" + tool.Path("signed.exe") + "' '" + tool.Path("digest2") + "'", out), 0) << out;
        EXPECT_EQ(ReadFile(tool.Path("digest2")), digest) << "the record and checksum must not be covered";
    }

    ASSERT_TRUE(opensslSign(pem, 64, tool.Path("signature")));
    // Another key, or another salt length, is refused and leaves the image unchanged.
    ASSERT_TRUE(opensslSign(std::string(QM_CRYPTO_DATA_DIR) + "/rsa2048.pem", 64, tool.Path("other-key")));
    EXPECT_EQ(RunTool("attach --pubkey '" + pub + "' --signature '" + tool.Path("other-key") + "' '" + image + "'", out), 1);
    EXPECT_NE(out.find("does not verify"), std::string::npos) << out;
    ASSERT_TRUE(opensslSign(pem, 32, tool.Path("salt32")));
    EXPECT_EQ(RunTool("attach --pubkey '" + pub + "' --signature '" + tool.Path("salt32") + "' '" + image + "'", out), 1);
    WriteFile(tool.Path("short"), Bytes(255, 1));
    EXPECT_EQ(RunTool("attach --pubkey '" + pub + "' --signature '" + tool.Path("short") + "' '" + image + "'", out), 2);
    EXPECT_NE(out.find("255 bytes"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(image), prepared);

    // Options in either order.
    EXPECT_EQ(RunTool("attach --signature '" + tool.Path("signature") + "' --pubkey '" + pub + "' '" + image + "'", out), 0)
        << out;
    EXPECT_EQ(RunTool("verify --pubkey '" + pub + "' '" + image + "'", out), 0) << out;
    const Bytes attached = ReadFile(image);
    const std::uint32_t record = PeSignatureRawReader::Locate(attached.data(), attached.size(), 264);
    EXPECT_EQ(Bytes(attached.begin() + record, attached.begin() + record + 256), ReadFile(tool.Path("signature")));
    Bytes withChecksum = attached;
    ImageSign::UpdateChecksum(withChecksum);
    EXPECT_EQ(withChecksum, attached) << "attach leaves the PE checksum right";

    // The signature of one image's digest does not fit another image.
    const std::string other = CompileDriver(tool, "x86_64-w64-mingw32-gcc");
    ASSERT_EQ(RunTool("prepare '" + other + "'", out), 0) << out;
    EXPECT_EQ(RunTool("attach --pubkey '" + pub + "' --signature '" + tool.Path("signature") + "' '" + other + "'", out), 1);

    // What cannot carry a record, or is no image, is refused before anyone signs.
    const std::string plain = tool.Path("plain.exe");
    ASSERT_TRUE(OpensslTool::Run("x86_64-w64-mingw32-objcopy --remove-section .lisign2 '" + other + "' '" + plain + "'"));
    EXPECT_EQ(RunTool("digest '" + plain + "' '" + tool.Path("d") + "'", out), 2);
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(RunTool("digest '" + pub + "' '" + tool.Path("d") + "'", out), 2);
    EXPECT_EQ(RunTool("digest '" + image + "'", out), 2);
    EXPECT_NE(out.find("usage"), std::string::npos);
}
