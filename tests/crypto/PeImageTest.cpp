// The image-signature check on PE32 and PE32+ images made by the test PE
// builder: what the signature covers and what it leaves out, and every
// location code of the header, layout, reader and stream rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "ImageSigner.h"
#include "base/LittleEndian.h"
#include "CoveredBytes.h"
#include "OpensslTool.h"
#include "crypto/PeContainer.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeStream.h"
#include "crypto/PeValidator.h"
#include "crypto/SigningException.h"
#include "support/PeBuilder.h"

using namespace LCommon::Crypto;
using namespace LCommon::Crypto::LiveImageSigning2;
using namespace CryptoTest;
using LCommon::Load32;
using TestSupport::PeBuilder;

namespace {

typedef PeBuilder::Format Format;
const std::uint32_t kRecordSize = 256 + 8;

void Put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

struct Sample {
    PeBuilder::Image layout;
    Bytes bytes;
    std::size_t text = 0, rdata = 0, data = 0, idata = 0, reloc = 0, sign = 0;
    std::uint64_t imageBase = 0;
    bool pePlus = true;

    std::uint32_t F() const { return layout.fileHeaderOffset; }
    std::uint32_t O() const { return layout.optionalHeaderOffset; }
    std::uint32_t D() const { return layout.dataDirectoryOffset; }
    std::uint32_t SectionHeader(std::size_t i) const { return layout.sectionTableOffset + 40 * static_cast<std::uint32_t>(i); }
    std::uint32_t Raw(std::size_t i, std::uint32_t offset = 0) const { return layout.sections[i].pointerToRawData + offset; }
    // File offset of an RVA inside section i.
    std::uint32_t FileOffset(std::size_t i, std::uint32_t rva) const
    {
        return layout.sections[i].pointerToRawData + rva - layout.sections[i].virtualAddress;
    }
};

struct SampleOptions {
    Format format = Format::Pe32Plus;
    std::uint32_t directoryCount = 16;
    std::uint32_t importCharacteristics = PeBuilder::SectionReadOnlyData;
    std::uint32_t relocCharacteristics = PeBuilder::SectionReadOnlyData;
    std::vector<PeBuilder::Relocation> relocations;  // default: three fields
    bool useDefaultRelocations = true;
    std::uint32_t textVirtualSize = 0;  // 0: as the data
    std::uint32_t sectionAlignment = 0x1000;
    std::string extraSection;  // a read-only section of this name before the signature section
};

SampleOptions Options(Format format)
{
    SampleOptions options;
    options.format = format;
    return options;
}

Sample MakeSample(const SampleOptions& options = SampleOptions())
{
    Sample s;
    s.pePlus = options.format == Format::Pe32Plus;
    s.imageBase = s.pePlus ? 0x140000000ull : 0x10000ull;
    PeBuilder builder(options.format);
    builder.SetImageBase(s.imageBase).SetMachine(s.pePlus ? PeBuilder::MachineAmd64 : PeBuilder::MachineI386);
    builder.SetDirectoryCount(options.directoryCount).SetAlignment(options.sectionAlignment, 0x200);
    PeBuilder::Section text(".text", PeBuilder::SectionCode, RandomBytes(0x700, 1));
    if (options.textVirtualSize) text.virtualSize = options.textVirtualSize;
    s.text = builder.AddSection(text);
    s.rdata = builder.AddSection({".rdata", PeBuilder::SectionReadOnlyData, RandomBytes(0x300, 2)});
    s.data = builder.AddSection({".data", PeBuilder::SectionWritableData, RandomBytes(0x200, 3)});
    s.idata = builder.AddImportSection({{"ntoskrnl.exe", {"IoCreateDevice", "KeBugCheckEx"}}, {"hal.dll", {"KeGetCurrentIrql"}}},
                                       options.importCharacteristics);
    const std::uint8_t type = s.pePlus ? PeBuilder::RelocDir64 : PeBuilder::RelocHighLow;
    std::vector<PeBuilder::Relocation> relocations = options.relocations;
    if (options.useDefaultRelocations) relocations = {{s.text, 0x10, type}, {s.text, 0x40, type}, {s.rdata, 0x8, type}};
    s.reloc = builder.AddRelocationSection(relocations, options.relocCharacteristics);
    if (!options.extraSection.empty()) {
        builder.AddSection({options.extraSection, PeBuilder::SectionReadOnlyData, RandomBytes(0x100, 4)});
    }
    s.sign = builder.AddSection({".lisign2", PeBuilder::SectionReadOnlyData, Bytes(kRecordSize, 0)});
    builder.SetEntryPoint(builder.SectionRva(s.text) + 0x20);
    s.layout = builder.Build();
    s.bytes = s.layout.bytes;
    return s;
}

class PeImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_key = m_tool.LoadKey("rsa2048");
        m_signer = MakeAlgorithm(m_key, RandomBytes(64, 42), true);
        m_verifier = MakeAlgorithm(m_key, Bytes(64, 0), false);
    }

    Bytes Signed(Sample& sample)
    {
        ImageSign::SignImage(sample.bytes, m_signer);
        return sample.bytes;
    }

    std::uint32_t Validate(const Bytes& file)
    {
        PeSignatureRawReader reader;
        const LBuffer record = reader.Read(file.data(), file.size(), kRecordSize);
        PeValidator validator(m_verifier, file.data(), file.size(), record);
        return validator.GetResult();
    }

    // Each change flips bits of one byte in its own copy of the signed file;
    // every copy must still validate as `expected`.
    void ExpectAfterEachChange(const Bytes& file, const std::vector<std::pair<const char*, std::uint32_t>>& changes,
                               unsigned char flip, std::uint32_t expected, bool pePlus)
    {
        for (const auto& change : changes) {
            Bytes copy = file;
            copy[change.second] ^= flip;
            EXPECT_EQ(Validate(copy), expected) << change.first << (pePlus ? " PE32+" : " PE32");
        }
    }

    OpensslTool m_tool;
    RsaKey m_key;
    LPtrRef<SignatureAlgorithm> m_signer;
    LPtrRef<SignatureAlgorithm> m_verifier;
};

template <class Expected>
int CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Expected& e) {
        return e.GetLine();
    } catch (const LBaseException& e) {
        ADD_FAILURE() << "another exception, line " << e.GetLine();
        return -2;
    }
    return -1;
}

}  // namespace

TEST_F(PeImage, ChangesOutsideTheCoveredBytesKeepTheSignatureValid)
{
    for (Format format : {Format::Pe32, Format::Pe32Plus}) {
        Sample s = MakeSample(Options(format));
        const Bytes file = Signed(s);
        ASSERT_EQ(Validate(file), 1u);
        const std::uint32_t iat = Load32(file.data() + s.D() + 12 * 8);
        const std::uint32_t relocated = s.Raw(s.text, 0x40);
        const std::vector<std::pair<const char*, std::uint32_t>> outside = {
            {"DOS stub", 0x50},
            {"TimeDateStamp", s.F() + 4},
            {"CheckSum", s.O() + 64},
            {"SizeOfImage", s.O() + 56},
            {"certificate directory", s.D() + 4 * 8},
            {"writable section", s.Raw(s.data, 0x11)},
            {"import address table", s.FileOffset(s.idata, iat) + 1},
            {"relocated field", relocated + 1},
            {"padding after the section table", s.layout.sectionTableOffset + 40 * 6 + 3},
        };
        ExpectAfterEachChange(file, outside, 0x5A, 1u, s.pePlus);
    }
}

TEST_F(PeImage, ChangesInTheCoveredBytesInvalidate)
{
    for (Format format : {Format::Pe32, Format::Pe32Plus}) {
        Sample s = MakeSample(Options(format));
        const Bytes file = Signed(s);
        const std::vector<std::pair<const char*, std::uint32_t>> covered = {
            {"AddressOfEntryPoint", s.O() + 16},
            {"section header name", s.SectionHeader(s.rdata) + 2},
            {"section VirtualSize", s.SectionHeader(s.rdata) + 8},
            {"resource directory", s.D() + 2 * 8},
            {"code byte", s.Raw(s.text, 0x100)},
            {"read-only data", s.Raw(s.rdata, 0x2FF)},
            {"byte next to a relocated field", s.Raw(s.text, 0x10 + (s.pePlus ? 8 : 4))},
            {"import lookup table", s.FileOffset(s.idata, Load32(file.data() + s.FileOffset(s.idata, Load32(file.data() + s.D() + 8)))) },
        };
        ExpectAfterEachChange(file, covered, 0x01, 0u, s.pePlus);
    }
}

TEST_F(PeImage, RebasingInvalidatesThroughTheImageBase)
{
    for (Format format : {Format::Pe32, Format::Pe32Plus}) {
        Sample s = MakeSample(Options(format));
        Bytes file = Signed(s);
        const std::uint32_t delta = 0x20000;
        for (std::uint32_t at : {s.Raw(s.text, 0x10), s.Raw(s.text, 0x40), s.Raw(s.rdata, 0x8)}) {
            Put32(file, at, Load32(file.data() + at) + delta);  // the relocated fields are holes
        }
        EXPECT_EQ(Validate(file), 1u);
        const std::uint32_t baseField = s.O() + (s.pePlus ? 24 : 28);
        Put32(file, baseField, Load32(file.data() + baseField) + delta);
        EXPECT_EQ(Validate(file), 0u) << "trailer no longer matches";
        // A record claiming the new base does not verify either: the base is hashed.
        Put32(file, s.Raw(s.sign, 256), Load32(file.data() + s.Raw(s.sign, 256)) + delta);
        EXPECT_EQ(Validate(file), 0u);
    }
}

TEST_F(PeImage, RecordOfWrongSizeOrWrongBaseGivesInvalid)
{
    Sample s = MakeSample(Options(Format::Pe32));
    const Bytes file = Signed(s);
    PeSignatureRawReader reader;
    const LBuffer record = reader.Read(file.data(), file.size(), kRecordSize);
    EXPECT_EQ(PeValidator(m_verifier, file.data(), file.size(), LBuffer(record.Data(), kRecordSize - 1)).GetResult(), 0u);
    Bytes zeroTrailer = ToBytes(record);
    std::memset(zeroTrailer.data() + 256, 0, 8);
    EXPECT_EQ(PeValidator(m_verifier, file.data(), file.size(), ToBuffer(zeroTrailer)).GetResult(), 0u);
    EXPECT_EQ(PeValidator(m_verifier, file.data(), file.size(), record).GetResult(), 1u);
}

TEST_F(PeImage, SignatureSectionRules)
{
    Sample s = MakeSample();
    Bytes file = Signed(s);
    // Only the exact name is read as the record.
    Bytes renamed = file;
    renamed[s.SectionHeader(s.sign) + 7] = '3';
    EXPECT_EQ(CodeOf<SignatureNotFoundException>([&] { PeSignatureRawReader().Read(renamed.data(), renamed.size(), kRecordSize); }), 75);
    // ".lisign" plus any eighth character is left out of the covered bytes; six matching characters are not enough.
    for (const char* name : {".lisignQ", ".lisigQQ"}) {
        SampleOptions options;
        options.extraSection = name;
        Sample extra = MakeSample(options);
        Bytes extraFile = Signed(extra);
        extraFile[extra.Raw(extra.sign - 1, 0x20)] ^= 0x01;
        EXPECT_EQ(Validate(extraFile), name[6] == 'n' ? 1u : 0u) << name;
    }

    Bytes discardable = file;
    Put32(discardable, s.SectionHeader(s.sign) + 36, PeBuilder::SectionReadOnlyData | PeBuilder::SectionFlagDiscardable);
    EXPECT_EQ(CodeOf<SignatureNotFoundException>([&] { PeSignatureRawReader().Read(discardable.data(), discardable.size(), kRecordSize); }), 75);
    Bytes tooSmall = file;
    Put32(tooSmall, s.SectionHeader(s.sign) + 8, kRecordSize - 1);
    EXPECT_EQ(CodeOf<SignatureNotFoundException>([&] { PeSignatureRawReader().Read(tooSmall.data(), tooSmall.size(), kRecordSize); }), 75);
    // The signature section's own bytes never count.
    Bytes tail = file;
    tail[s.Raw(s.sign, kRecordSize + 1)] ^= 0xFF;
    EXPECT_EQ(Validate(tail), 1u);
}

TEST_F(PeImage, ReaderLocationCodes)
{
    Sample s = MakeSample();
    const Bytes file = Signed(s);
    auto read = [](const Bytes& b, std::uint64_t size) {
        return [&b, size] { PeSignatureRawReader().Read(b.data(), size, kRecordSize); };
    };
    EXPECT_EQ(CodeOf<InvalidImageException>(read(file, 0xFFFFFFFFull)), 71);
    Bytes b = file;
    b[1] = 'X';
    EXPECT_EQ(CodeOf<InvalidImageException>(read(b, b.size())), 74);
    b = file;
    Put16(b, s.F() + 16, 0);
    EXPECT_EQ(CodeOf<InvalidImageException>(read(b, b.size())), 74);
    b = file;
    Put16(b, s.F() + 2, 0);
    EXPECT_EQ(CodeOf<InvalidImageException>(read(b, b.size())), 74);
    EXPECT_EQ(CodeOf<InvalidImageException>(read(file, s.layout.sectionTableOffset + 40 * 6 - 1)), 74);
    b = file;
    Put32(b, s.SectionHeader(s.sign) + 20, static_cast<std::uint32_t>(b.size()));
    EXPECT_EQ(CodeOf<InvalidImageException>(read(b, b.size())), 74);
    b = file;
    Put32(b, s.SectionHeader(s.sign) + 16, 0xFFFFFE00u);
    Put32(b, s.SectionHeader(s.sign) + 8, 0xFFFFFE00u);
    EXPECT_EQ(CodeOf<InvalidImageException>(read(b, b.size())), 74);
}

TEST_F(PeImage, HeaderAccessorLocationCodes)
{
    Sample plus = MakeSample();
    Sample pe32 = MakeSample(Options(Format::Pe32));
    struct Case {
        const char* name;
        Sample* sample;
        std::function<void(Bytes&)> change;
        std::uint64_t size;  // 0: the file's size
        std::function<void(const Bytes&, std::uint64_t)> call;
        int code;
    };
    auto fileHeader = [](const Bytes& b, std::uint64_t n) { PeContainer::GetFileHeader(b.data(), n); };
    auto pePlus = [](const Bytes& b, std::uint64_t n) { PeContainer::IsPePlus(b.data(), n); };
    auto optional32 = [](const Bytes& b, std::uint64_t n) { PeContainer::GetOptionalHeader32(b.data(), n); };
    auto optional64 = [](const Bytes& b, std::uint64_t n) { PeContainer::GetOptionalHeader64(b.data(), n); };
    auto sections = [](const Bytes& b, std::uint64_t n) { PeContainer::GetSectionHeaders(b.data(), n); };
    const std::uint32_t o = plus.O(), o32 = pe32.O();
    auto none = [](Bytes&) {};
    const std::vector<Case> cases = {
        {"short file", &plus, none, 63, fileHeader, 42},
        {"e_lfanew past the end", &plus, [](Bytes& b) { Put32(b, 0x3C, static_cast<std::uint32_t>(b.size() + 1)); }, 0, fileHeader, 43},
        {"no MZ", &plus, [](Bytes& b) { b[0] = 'N'; }, 0, fileHeader, 45},
        {"no room for PE signature", &plus, [](Bytes& b) { Put32(b, 0x3C, static_cast<std::uint32_t>(b.size() - 3)); }, 0, fileHeader, 48},
        {"no PE signature", &plus, [&](Bytes& b) { b[plus.F() - 4] = 'Q'; }, 0, fileHeader, 50},
        {"short file header", &plus, none, plus.F() + 19, fileHeader, 53},
        {"no magic", &plus, none, o + 1, pePlus, 68},
        {"unknown magic", &plus, [&](Bytes& b) { Put16(b, o, 0x107); }, 0, pePlus, 75},
        {"PE32: no magic", &pe32, none, o32 + 1, optional32, 88},
        {"PE32: wrong magic", &plus, none, 0, optional32, 90},
        {"PE32: optional header below 96", &pe32, [&](Bytes& b) { Put16(b, pe32.F() + 16, 95); }, 0, optional32, 94},
        {"PE32: 96 bytes missing", &pe32, none, o32 + 95, optional32, 95},
        {"PE32: size disagrees with directories", &pe32, [&](Bytes& b) { Put32(b, o32 + 92, 15); }, 0, optional32, 97},
        {"PE32: directories missing", &pe32, none, o32 + 200, optional32, 98},
        {"PE32+: no magic", &plus, none, o + 1, optional64, 113},
        {"PE32+: wrong magic", &pe32, none, 0, optional64, 115},
        {"PE32+: optional header below 112", &plus, [&](Bytes& b) { Put16(b, plus.F() + 16, 111); }, 0, optional64, 119},
        {"PE32+: 112 bytes missing", &plus, none, o + 111, optional64, 120},
        {"PE32+: size disagrees with directories", &plus, [&](Bytes& b) { Put32(b, o + 108, 17); }, 0, optional64, 122},
        {"PE32+: directories missing", &plus, none, o + 200, optional64, 123},
        {"no sections", &plus, [&](Bytes& b) { Put16(b, plus.F() + 2, 0); }, 0, sections, 137},
        {"97 sections", &plus, [&](Bytes& b) { Put16(b, plus.F() + 2, 97); }, 0, sections, 138},
        {"optional header cut", &plus, none, o + 239, sections, 141},
        {"section table cut", &plus, none, plus.layout.sectionTableOffset + 40 * 6 - 1, sections, 147},
    };
    for (const Case& c : cases) {
        Bytes b = c.sample->bytes;
        c.change(b);
        const std::uint64_t size = c.size ? c.size : b.size();
        EXPECT_EQ(CodeOf<InvalidImageException>([&] { c.call(b, size); }), c.code) << c.name;
    }
    // Sound headers pass every accessor.
    EXPECT_TRUE(PeContainer::IsPePlus(plus.bytes.data(), plus.bytes.size()));
    EXPECT_FALSE(PeContainer::IsPePlus(pe32.bytes.data(), pe32.bytes.size()));
    EXPECT_EQ(PeContainer::GetSectionHeaders(pe32.bytes.data(), pe32.bytes.size()),
              pe32.bytes.data() + pe32.layout.sectionTableOffset);
}

TEST_F(PeImage, MemoryImageLayoutAndItsLocationCodes)
{
    Sample s = MakeSample(Options(Format::Pe32));
    PeContainer container;
    container.Initialize(s.bytes.data(), s.bytes.size());
    EXPECT_EQ(container.GetImageBase(), 0x10000u);
    const LBuffer image = container.GetImage();
    const auto& last = s.layout.sections.back();
    ASSERT_EQ(image.Size(), last.virtualAddress + 0x1000u);
    for (std::size_t i = 0; i < s.layout.sections.size(); ++i) {
        const auto& p = s.layout.sections[i];
        EXPECT_EQ(std::memcmp(image.Data() + p.virtualAddress, s.bytes.data() + p.pointerToRawData, p.sizeOfRawData), 0);
        for (std::uint32_t at = p.virtualAddress + p.sizeOfRawData; at < p.virtualAddress + 0x1000u; ++at) {
            ASSERT_EQ(image.Data()[at], 0) << "section " << i << " padding at " << at;
        }
    }
    EXPECT_EQ(std::memcmp(image.Data(), s.bytes.data(), s.layout.sizeOfHeaders), 0);

    auto load = [&](const Bytes& b) { return [&b] { PeContainer().Initialize(b.data(), b.size()); }; };
    const std::uint32_t h1 = s.SectionHeader(1), hLast = s.SectionHeader(s.sign);
    const std::uint32_t o = s.O();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        int code;
    };
    const std::vector<Case> cases = {
        {"section alignment 256", [&](Bytes& b) { Put32(b, o + 32, 256); }, 187},
        {"section alignment not a power of two", [&](Bytes& b) { Put32(b, o + 32, 0x1800); }, 187},
        {"file alignment 128K", [&](Bytes& b) { Put32(b, o + 36, 0x20000); }, 199},
        {"file above section alignment", [&](Bytes& b) { Put32(b, o + 32, 0x200); Put32(b, o + 36, 0x400); }, 201},
        {"raw data inside the section table", [&](Bytes& b) { Put32(b, s.SectionHeader(0) + 20, s.layout.sectionTableOffset + 40); }, 217},
        {"raw pointer misaligned", [&](Bytes& b) { Put32(b, h1 + 20, Load32(b.data() + h1 + 20) + 0x10); }, 234},
        {"raw size misaligned", [&](Bytes& b) { Put32(b, h1 + 16, Load32(b.data() + h1 + 16) + 0x10); }, 235},
        {"virtual address misaligned", [&](Bytes& b) { Put32(b, h1 + 12, Load32(b.data() + h1 + 12) + 0x200); }, 236},
        {"raw data past the end", [&](Bytes& b) { Put32(b, hLast + 20, static_cast<std::uint32_t>(b.size())); }, 238},
        {"raw size wraps", [&](Bytes& b) { Put32(b, h1 + 16, 0xFFFFFE00u); }, 239},
        {"raw data runs past the end", [&](Bytes& b) { Put32(b, hLast + 16, Load32(b.data() + hLast + 16) + 0x200); }, 240},
        {"virtual size below raw size", [&](Bytes& b) { Put32(b, s.SectionHeader(0) + 8, 0x10); Put32(b, s.SectionHeader(0) + 16, 0x1200); }, 242},
        {"memory image beyond 256 MiB", [&](Bytes& b) { Put32(b, hLast + 8, 0x10000000u); }, 242},
        {"gap between sections", [&](Bytes& b) { Put32(b, h1 + 12, Load32(b.data() + h1 + 12) + 0x1000); }, 244},
    };
    for (const Case& c : cases) {
        Bytes b = s.bytes;
        c.change(b);
        EXPECT_EQ(CodeOf<InvalidImageException>(load(b)), c.code) << c.name;
    }
    EXPECT_EQ(CodeOf<InvalidImageException>([&] { PeContainer().Initialize(s.bytes.data(), 0x100000000ull); }), 258);
}

TEST_F(PeImage, CoveredStringIsTheImageWithHolesInSmallZeroChunks)
{
    Sample s = MakeSample();
    PeContainer container;
    container.Initialize(s.bytes.data(), s.bytes.size());
    const LBuffer image = container.GetImage();
    PeStream stream(image);
    Bytes covered;
    const void* data = nullptr;
    unsigned int length = 0;
    while (stream.Get(data, length)) {
        ASSERT_GT(length, 0u);
        const unsigned char* p = static_cast<const unsigned char*>(data);
        const bool fromImage = p >= image.Data() && p < image.Data() + image.Size();
        if (!fromImage) {
            EXPECT_LE(length, 512u) << "zero chunks come from the 512-byte buffer";
        }
        covered.insert(covered.end(), p, p + length);
    }
    EXPECT_EQ(stream.Get(data, length), 0u);
    ASSERT_EQ(covered.size(), image.Size());
    auto zero = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i) {
            if (covered[i] != 0) return false;
        }
        return true;
    };
    auto same = [&](std::uint32_t from, std::uint32_t to) {
        return std::memcmp(covered.data() + from, image.Data() + from, to - from) == 0;
    };
    const auto& sec = s.layout.sections;
    EXPECT_TRUE(zero(0, s.F() + 2));
    EXPECT_TRUE(same(s.F() + 2, s.F() + 4));
    EXPECT_TRUE(same(s.O() + 16, s.O() + 20));
    EXPECT_TRUE(same(s.O() + 32, s.O() + 40));
    EXPECT_TRUE(zero(s.O() + 40, s.D()));
    EXPECT_TRUE(same(s.D(), s.D() + 32));
    EXPECT_TRUE(zero(s.D() + 32, s.D() + 40));
    EXPECT_TRUE(zero(s.D() + 120, s.D() + 128));
    EXPECT_TRUE(same(s.layout.sectionTableOffset, s.layout.sectionTableOffset + 40 * 6));
    EXPECT_TRUE(same(sec[s.text].virtualAddress, sec[s.text].virtualAddress + 0x10));
    EXPECT_TRUE(zero(sec[s.text].virtualAddress + 0x10, sec[s.text].virtualAddress + 0x18));
    EXPECT_TRUE(same(sec[s.text].virtualAddress + 0x18, sec[s.text].virtualAddress + 0x40));
    EXPECT_TRUE(zero(sec[s.data].virtualAddress, sec[s.data].virtualAddress + 0x1000));
    EXPECT_TRUE(zero(sec[s.sign].virtualAddress, sec[s.sign].virtualAddress + 0x1000));
    // Past VirtualSize the section counts as zeros even where raw data lies.
    EXPECT_TRUE(same(sec[s.rdata].virtualAddress, sec[s.rdata].virtualAddress + 0x8));
    EXPECT_TRUE(zero(sec[s.rdata].virtualAddress + 0x300, sec[s.rdata].virtualAddress + 0x1000));
}

// The check reads the memory image from the file's segments instead of
// building it; the covered string must not change by that, in either
// format, with zero tails and gaps between raw data.
TEST_F(PeImage, CoveredStringFromTheFileSegmentsIsTheBuiltImages)
{
    for (Format format : {Format::Pe32, Format::Pe32Plus}) {
        SampleOptions options = Options(format);
        options.textVirtualSize = 0x1000;
        Sample s = MakeSample(options);
        PeContainer built;
        built.Initialize(s.bytes.data(), s.bytes.size());
        LPtrRef<PeContainer> mapped(new PeContainer());
        mapped->Map(s.bytes.data(), s.bytes.size());
        EXPECT_EQ(mapped->GetImageBase(), built.GetImageBase());
        ASSERT_EQ(mapped->GetImageSize(), built.GetImage().Size());
        std::uint32_t next = 0;
        for (const PeContainer::Segment& segment : mapped->GetSegments()) {
            EXPECT_EQ(segment.start, next);
            next = segment.start + segment.length;
        }
        EXPECT_EQ(next, mapped->GetImageSize());

        PeStream fromImage(built.GetImage());
        PeStream fromFile(mapped);
        const Bytes expected = CoveredBytes(fromImage);
        ASSERT_EQ(expected.size(), built.GetImage().Size());
        EXPECT_EQ(CoveredBytes(fromFile), expected);
    }
    Sample s = MakeSample();
    Bytes wrong = s.bytes;
    Put32(wrong, s.O() + 32, 256);
    EXPECT_EQ(CodeOf<InvalidImageException>([&] { PeContainer().Map(wrong.data(), wrong.size()); }), 187);
    EXPECT_EQ(CodeOf<InvalidImageException>([&] { PeContainer().Map(s.bytes.data(), 0x100000000ull); }), 258);
}

TEST_F(PeImage, StreamRefusesImagesWithoutWellDefinedCoveredBytes)
{
    const std::uint8_t dir64 = PeBuilder::RelocDir64, highLow = PeBuilder::RelocHighLow;
    struct Case {
        const char* name;
        SampleOptions options;
        std::function<void(Sample&)> change;
    };
    auto options = [](std::function<void(SampleOptions&)> f) {
        SampleOptions o;
        f(o);
        return o;
    };
    auto none = [](Sample&) {};
    const std::vector<Case> cases = {
        {"15 data directories", options([](SampleOptions& o) { o.directoryCount = 15; }), none},
        {"DIR64 relocation in PE32", options([&](SampleOptions& o) { o.format = Format::Pe32; o.useDefaultRelocations = false; o.relocations = {{0, 0x10, dir64}}; }), none},
        {"relocations out of order", options([&](SampleOptions& o) { o.useDefaultRelocations = false; o.relocations = {{0, 0x40, dir64}, {0, 0x10, dir64}}; }), none},
        {"overlapping relocations", options([&](SampleOptions& o) { o.useDefaultRelocations = false; o.relocations = {{0, 0x10, dir64}, {0, 0x14, highLow}}; }), none},
        {"relocation across the end of the data", options([&](SampleOptions& o) { o.useDefaultRelocations = false; o.textVirtualSize = 0x1000; o.relocations = {{0, 0x7FC, dir64}}; }), none},
        {"relocation in the zero tail", options([&](SampleOptions& o) { o.useDefaultRelocations = false; o.textVirtualSize = 0x1000; o.relocations = {{0, 0x900, highLow}}; }), none},
        {"discardable section over the imports", options([](SampleOptions& o) { o.importCharacteristics |= PeBuilder::SectionFlagDiscardable; }), none},
        {"discardable section over the relocations", options([](SampleOptions& o) { o.relocCharacteristics |= PeBuilder::SectionFlagDiscardable; }), none},
        {"relocation block of odd size", SampleOptions(), [](Sample& s) { Put32(s.bytes, s.Raw(s.reloc, 4), Load32(s.bytes.data() + s.Raw(s.reloc, 4)) + 1); }},
        {"relocation block below 8 bytes", SampleOptions(), [](Sample& s) { Put32(s.bytes, s.Raw(s.reloc, 4), 6); }},
        {"relocation block past the directory", SampleOptions(), [](Sample& s) { Put32(s.bytes, s.Raw(s.reloc, 4), Load32(s.bytes.data() + s.D() + 5 * 8 + 4) + 2); }},
        {"unknown relocation type", SampleOptions(), [](Sample& s) { Put16(s.bytes, s.Raw(s.reloc, 8), 0x7010); }},
        {"import directory past the image", SampleOptions(), [](Sample& s) { Put32(s.bytes, s.D() + 8 + 4, 0x100000); }},
        {"thunk array past the image", SampleOptions(), [](Sample& s) {
             const std::uint32_t descriptor = s.FileOffset(s.idata, Load32(s.bytes.data() + s.D() + 8));
             Put32(s.bytes, descriptor + 16, 0x7FFFFFF0u);
         }},
        {"relocation directory past the image", SampleOptions(), [](Sample& s) { Put32(s.bytes, s.D() + 5 * 8, 0x7FFFF000u); }},
    };
    for (const Case& c : cases) {
        Sample s = MakeSample(c.options);
        c.change(s);
        PeContainer container;
        ASSERT_NO_THROW(container.Initialize(s.bytes.data(), s.bytes.size())) << c.name;
        PeStream stream(container.GetImage());
        const void* data = nullptr;
        unsigned int length = 0;
        EXPECT_EQ(CodeOf<InvalidImageException>([&] { while (stream.Get(data, length)) {} }), 51) << c.name;
        // The validator passes the failure on instead of answering "invalid".
        Bytes record(kRecordSize, 0);
        for (int i = 0; i < 8; ++i) record[256 + i] = static_cast<unsigned char>(s.imageBase >> (8 * i));
        EXPECT_EQ(CodeOf<InvalidImageException>([&] { PeValidator(m_verifier, s.bytes.data(), s.bytes.size(), ToBuffer(record)); }), 51) << c.name;
    }
}

// Damaged headers, import and relocation data and truncated files are
// answered with a result or a CryptoException, never with a read outside the
// file (the sanitizer build runs this too).
TEST_F(PeImage, RandomDamageIsAnsweredSafely)
{
    for (Format format : {Format::Pe32, Format::Pe32Plus}) {
        Sample s = MakeSample(Options(format));
        const Bytes file = Signed(s);
        const std::uint32_t regions[][2] = {
            {0, s.layout.sizeOfHeaders},
            {s.Raw(s.idata), s.Raw(s.idata) + s.layout.sections[s.idata].sizeOfRawData},
            {s.Raw(s.reloc), s.Raw(s.reloc) + s.layout.sections[s.reloc].sizeOfRawData},
        };
        std::mt19937 random(format == Format::Pe32 ? 1 : 2);
        int answered = 0;
        for (int round = 0; round < 1500; ++round) {
            Bytes copy = file;
            const auto& region = regions[round % 3];
            for (int flips = 1 + round % 4; flips > 0; --flips) {
                copy[region[0] + random() % (region[1] - region[0])] = static_cast<unsigned char>(random());
            }
            if (round % 10 == 9) copy.resize(random() % copy.size());
            try {
                Validate(copy);
                ++answered;
            } catch (const CryptoException&) {
                ++answered;
            }
        }
        EXPECT_EQ(answered, 1500);
    }
}
