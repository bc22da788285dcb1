// The signature check of an image file on the simulated machine's disk.
#include <gtest/gtest.h>

#include <string>

#include "ImageSigner.h"
#include "OpensslTool.h"
#include "crypto/PeSignatureValidator.h"
#include "crypto/SigningException.h"
#include "support/AppTest.h"
#include "support/PeBuilder.h"
#include "system/File.h"

using namespace LCommon::Crypto::LiveImageSigning2;
using CryptoTest::Bytes;
using TestSupport::PeBuilder;

namespace {

const char16_t kPath[] = u"C:\\Windows\\system32\\drivers\\tg5ohrxe.sys";

class PeSignatureValidatorTest : public TestSupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CryptoTest::RsaKey key = m_tool.LoadKey("rsa2048");
        m_signer = CryptoTest::MakeAlgorithm(key, CryptoTest::RandomBytes(64, 7), true);
        m_verifier = CryptoTest::MakeAlgorithm(key, Bytes(64, 0), false);
    }

    // A driver-like image with a code section and an empty signature record.
    static Bytes Image(PeBuilder::Format format, std::size_t& codeOffset)
    {
        PeBuilder builder(format);
        builder.SetMachine(format == PeBuilder::Format::Pe32Plus ? PeBuilder::MachineAmd64 : PeBuilder::MachineI386);
        std::size_t text = builder.AddSection({".text", PeBuilder::SectionCode, CryptoTest::RandomBytes(0x600, 3)});
        builder.AddSection({".lisign2", PeBuilder::SectionReadOnlyData, Bytes(256 + 8, 0)});
        PeBuilder::Image image = builder.Build();
        codeOffset = image.sections[text].pointerToRawData + 0x30;
        return image.bytes;
    }

    std::uint32_t ValidateOnDisk(const Bytes& bytes)
    {
        machine.files.MakeFile(kPath, bytes);
        return PeSignatureValidator(m_verifier, LUnicodeString(kPath)).GetResult();
    }

    CryptoTest::OpensslTool m_tool;
    LPtrRef<LCommon::Crypto::SignatureAlgorithm> m_signer;
    LPtrRef<LCommon::Crypto::SignatureAlgorithm> m_verifier;
};

TEST_F(PeSignatureValidatorTest, ASignedImageIsValidAndAChangedCodeByteIsNot)
{
    for (PeBuilder::Format format : {PeBuilder::Format::Pe32, PeBuilder::Format::Pe32Plus}) {
        std::size_t code = 0;
        Bytes bytes = Image(format, code);
        ImageSign::SignImage(bytes, m_signer);
        EXPECT_EQ(1u, ValidateOnDisk(bytes));
        bytes[code] ^= 0x01;
        EXPECT_EQ(0u, ValidateOnDisk(bytes));
    }
}

TEST_F(PeSignatureValidatorTest, AnUnsignedRecordIsInvalid)
{
    std::size_t code = 0;
    EXPECT_EQ(0u, ValidateOnDisk(Image(PeBuilder::Format::Pe32Plus, code)));
}

TEST_F(PeSignatureValidatorTest, FileAndImageFailuresPropagate)
{
    EXPECT_THROW(PeSignatureValidator(m_verifier, LUnicodeString(u"C:\\Windows\\system32\\drivers\\none.sys")),
                 LCommon::System::File::FileNotFoundException);

    PeBuilder builder(PeBuilder::Format::Pe32Plus);
    builder.AddSection({".text", PeBuilder::SectionCode, CryptoTest::RandomBytes(0x200, 4)});
    machine.files.MakeFile(kPath, builder.Build().bytes);
    EXPECT_THROW(PeSignatureValidator(m_verifier, LUnicodeString(kPath)), SignatureNotFoundException);

    machine.files.MakeFile(kPath, std::string("MZ not an image"));
    EXPECT_THROW(PeSignatureValidator(m_verifier, LUnicodeString(kPath)), InvalidImageException);
}

}  // namespace
