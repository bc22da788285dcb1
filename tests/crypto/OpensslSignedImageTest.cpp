// An image signed by OpenSSL alone verifies with image-sign: the covered bytes
// are digested and signed outside this code, then placed in the record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CoveredBytes.h"
#include "OpensslTool.h"
#include "crypto/PeContainer.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeStream.h"
#include "support/PeBuilder.h"

using namespace LCommon::Crypto::LiveImageSigning2;
using namespace CryptoTest;
using TestSupport::PeBuilder;

namespace {

const unsigned int kSignatureSize = 256;

// The covered byte string of the image followed by the image-base trailer.
Bytes CoveredBytesWithTrailer(const Bytes& file)
{
    PeContainer container;
    container.Initialize(file.data(), file.size());
    PeStream stream(container.GetImage());
    Bytes covered = CoveredBytes(stream);
    for (int i = 0; i < 8; ++i) covered.push_back(static_cast<unsigned char>(container.GetImageBase() >> (8 * i)));
    return covered;
}

std::string Verify(OpensslTool& tool, const Bytes& image)
{
    WriteFile(tool.Path("image.sys"), image);
    return OpensslTool::Capture("'" QM_IMAGE_SIGN_TOOL "' verify --pubkey '" QM_TEST_KEYS_DIR
                                "/test-only-public.key' '" + tool.Path("image.sys") + "' 2>&1");
}

TEST(OpensslSignedImage, VerifiesWithImageSignAndAChangedCodeByteDoesNot)
{
    for (PeBuilder::Format format : {PeBuilder::Format::Pe32, PeBuilder::Format::Pe32Plus}) {
        OpensslTool tool;
        PeBuilder builder(format);
        std::size_t text = builder.AddSection({".text", PeBuilder::SectionCode, RandomBytes(0x900, 11)});
        builder.AddSection({".lisign2", PeBuilder::SectionReadOnlyData, Bytes(kSignatureSize + 8, 0)});
        PeBuilder::Image built = builder.Build();
        Bytes image = built.bytes;

        const Bytes covered = CoveredBytesWithTrailer(image);
        WriteFile(tool.Path("covered"), covered);
        ASSERT_TRUE(OpensslTool::Run("openssl dgst -sha512 -binary -out '" + tool.Path("digest") + "' '" +
                                     tool.Path("covered") + "'"));
        ASSERT_TRUE(OpensslTool::Run("openssl pkeyutl -sign -inkey '" QM_TEST_KEYS_DIR "/test-only-private.pem'"
                                     " -pkeyopt digest:sha512 -pkeyopt rsa_padding_mode:pss"
                                     " -pkeyopt rsa_pss_saltlen:64 -pkeyopt rsa_mgf1_md:sha1 -in '" +
                                     tool.Path("digest") + "' -out '" + tool.Path("signature") + "'"));
        const Bytes signature = ReadFile(tool.Path("signature"));
        ASSERT_EQ(kSignatureSize, signature.size());

        const std::uint32_t record = PeSignatureRawReader::Locate(image.data(), image.size(), kSignatureSize + 8);
        std::copy(signature.begin(), signature.end(), image.begin() + record);
        std::copy(covered.end() - 8, covered.end(), image.begin() + record + kSignatureSize);
        EXPECT_EQ("valid\n", Verify(tool, image));

        image[built.sections[text].pointerToRawData + 0x10] ^= 0x80;
        EXPECT_EQ("invalid\n", Verify(tool, image));
    }
}

}  // namespace
