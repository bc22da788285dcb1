// The test-support PE builder, checked against binutils' reading of its images
// where the mingw-w64 tools are installed, and by the raw offsets it reports.
#include "CommandRun.h"
#include "ScratchDirectory.h"
#include "base/LittleEndian.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

using LCommon::Load32;
using TestSupport::PeBuilder;
using namespace OverlayTests;

namespace {

// A driver-like image: code with two relocated fields, imports from two
// modules, a version resource.
PeBuilder DriverImage(PeBuilder::Format format, uint8_t relocationType)
{
    PeBuilder builder(format);
    builder.SetOsVersion(6, 1).SetSubsystem(PeBuilder::SubsystemNative).SetImageBase(0x10000);
    const size_t text = builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(0x1800, 0xCC)});
    builder.AddImportSection({{"ntoskrnl.exe", {"IoCreateDevice", "KeBugCheckEx"}}, {"HAL.dll", {"KeStallExecutionProcessor"}}});
    builder.AddRelocationSection({{text, 0x10, relocationType}, {text, 0x1020, relocationType}});
    PeBuilder::VersionInfo version;
    version.fileVersion = 0x0007000500010002ULL;
    version.productVersion = 0x0007000500000000ULL;
    version.fileFlags = 0x08;
    version.fileType = 3;
    version.fileSubtype = 7;
    version.strings = {{"FileDescription", "Sync driver"}};
    builder.AddVersionResource(version);
    return builder;
}

std::string Tool(const char* path)
{
    if (std::string(path).empty()) return std::string();
    return path;
}

} // namespace

TEST(PeBuilderTest, Pe32PlusImageReadsBackWithBinutils)
{
    const std::string objdump = Tool(QM_OBJDUMP_X64), windres = Tool(QM_WINDRES);
    if (objdump.empty() || windres.empty()) GTEST_SKIP() << "x86_64-w64-mingw32 binutils are not installed";
    ScratchDirectory scratch;
    PeBuilder builder = DriverImage(PeBuilder::Format::Pe32Plus, PeBuilder::RelocDir64);
    builder.SetCoffSymbolTable(2);
    const std::string image = scratch.Write("driver.sys", builder.Bytes());

    const CommandResult headers = RunCommand({objdump, "-p", "-t", image});
    ASSERT_EQ(headers.exitCode, 0) << headers.err;
    for (const char* expected : {"file format pei-x86-64", "Magic\t\t\t020b\t(PE32+)", "ImageBase\t\t0000000000010000",
                                 "MajorOSystemVersion\t6\nMinorOSystemVersion\t1", "Subsystem\t\t00000001",
                                 "NumberOfRvaAndSizes\t00000010", "DLL Name: ntoskrnl.exe", "IoCreateDevice",
                                 "KeBugCheckEx", "DLL Name: HAL.dll", "KeStallExecutionProcessor",
                                 "Virtual Address: 00001000 Chunk size 12", "offset   10 [1010] DIR64",
                                 "Virtual Address: 00002000 Chunk size 12", "offset   20 [2020] DIR64", ") 0x0000000000000000 sym1"}) {
        EXPECT_NE(headers.out.find(expected), std::string::npos) << expected << "\n" << headers.out;
    }

    const CommandResult resources = RunCommand({windres, "-i", image, "-O", "rc"});
    ASSERT_EQ(resources.exitCode, 0) << resources.err;
    for (const char* expected : {"LANGUAGE 9, 1", "1 VERSIONINFO", "FILEVERSION 7, 5, 1, 2", "PRODUCTVERSION 7, 5, 0, 0",
                                 "FILEFLAGS 0x8", "FILETYPE 0x3", "FILESUBTYPE 0x7", "BLOCK \"040904B0\"",
                                 "VALUE \"FileDescription\", \"Sync driver\"", "VALUE \"Translation\", 0x409, 1200"}) {
        EXPECT_NE(resources.out.find(expected), std::string::npos) << expected << "\n" << resources.out;
    }
}

TEST(PeBuilderTest, Pe32ImageWithFifteenDirectoriesReadsBackWithBinutils)
{
    const std::string objdump = Tool(QM_OBJDUMP_X86);
    if (objdump.empty()) GTEST_SKIP() << "i686-w64-mingw32 binutils are not installed";
    ScratchDirectory scratch;
    PeBuilder builder = DriverImage(PeBuilder::Format::Pe32, PeBuilder::RelocHighLow);
    builder.SetDirectoryCount(15).SetAlignment(0x2000, 0x400);
    const std::string image = scratch.Write("driver.sys", builder.Bytes());

    const CommandResult headers = RunCommand({objdump, "-p", "-h", image});
    ASSERT_EQ(headers.exitCode, 0) << headers.err;
    for (const char* expected : {"file format pei-i386", "Magic\t\t\t010b\t(PE32)", "ImageBase\t\t00010000",
                                 "BaseOfCode\t\t00002000", "BaseOfData\t\t00004000", "SectionAlignment\t00002000",
                                 "FileAlignment\t\t00000400", "NumberOfRvaAndSizes\t0000000f", "DLL Name: HAL.dll",
                                 "KeStallExecutionProcessor", "offset   10 [2010] HIGHLOW", "offset   20 [3020] HIGHLOW",
                                 ".rsrc         000001"}) {
        EXPECT_NE(headers.out.find(expected), std::string::npos) << expected << "\n" << headers.out;
    }
}

TEST(PeBuilderTest, PartsAfterTheSectionsLandWhereTheImageRecordsThem)
{
    PeBuilder builder(PeBuilder::Format::Pe32Plus);
    builder.SetPeHeaderOffset(0x100);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(0x210, 0x90)});
    builder.AddSection({".bss", PeBuilder::SectionUninitializedData, {}, 0x3000, 0});
    builder.SetCoffSymbolTable(3).SetOverlay({'O', 'V', 'L', ' ', 1}).SetCertificate({0xAA, 0xBB, 0xCC});
    const PeBuilder::Image image = builder.Build();
    const std::vector<uint8_t>& bytes = image.bytes;

    EXPECT_EQ(Load32(bytes.data() + 0x3C), 0x100u);
    EXPECT_EQ(Load32(bytes.data() + 0x100), 0x00004550u);
    EXPECT_EQ(image.sizeOfHeaders, 0x400u); // 0x100 + 24 + 240 + 2 * 40, rounded to 0x200
    EXPECT_EQ(Load32(bytes.data() + image.sectionTableOffset + 20), 0x400u);  // .text raw data
    EXPECT_EQ(Load32(bytes.data() + image.sectionTableOffset + 16), 0x400u);  // 0x210 rounded up
    EXPECT_EQ(Load32(bytes.data() + image.sectionTableOffset + 40 + 20), 0u); // .bss has no raw data
    EXPECT_EQ(Load32(bytes.data() + image.sectionTableOffset + 40 + 12), 0x2000u);
    EXPECT_EQ(Load32(bytes.data() + image.optionalHeaderOffset + 56), 0x5000u); // SizeOfImage
    EXPECT_EQ(image.sectionsEnd, 0x800u);

    EXPECT_EQ(image.symbolTableOffset, image.sectionsEnd);
    EXPECT_EQ(Load32(bytes.data() + image.fileHeaderOffset + 8), image.symbolTableOffset);
    EXPECT_EQ(Load32(bytes.data() + image.fileHeaderOffset + 12), 3u);
    EXPECT_EQ(image.overlayOffset, image.symbolTableOffset + 3 * 18 + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + image.overlayOffset, bytes.begin() + image.overlayOffset + 5),
              (std::vector<uint8_t>{'O', 'V', 'L', ' ', 1}));

    ASSERT_NE(image.certificateOffset, 0u);
    EXPECT_EQ(image.certificateOffset % 8, 0u);
    EXPECT_GE(image.certificateOffset, image.overlayOffset + 5);
    EXPECT_EQ(Load32(bytes.data() + image.dataDirectoryOffset + 32), image.certificateOffset);
    EXPECT_EQ(Load32(bytes.data() + image.dataDirectoryOffset + 36), 16u); // 8-byte header and 3 bytes, padded to 8
    EXPECT_EQ(Load32(bytes.data() + image.certificateOffset), 11u);
    EXPECT_EQ(Load32(bytes.data() + image.certificateOffset + 4), 0x00020200u);
    EXPECT_EQ(bytes.size(), image.certificateOffset + 16u);
}
