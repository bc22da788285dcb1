#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

namespace ModuleTest {

const char16_t ModuleFixture::kDriverPath[] = u"C:\\Windows\\system32\\drivers\\qmtest.sys";
// 2021-06-01 and 2015-03-01, as Windows file times.
const std::uint64_t ModuleFixture::kPayloadTime = 132669792000000000ull;
const std::uint64_t ModuleFixture::kOldTime = 130695840000000000ull;

std::vector<unsigned char> DriverImage(const ImageTraits& traits)
{
    const bool pe32 = traits.machine == PeBuilder::MachineI386;
    PeBuilder builder(pe32 ? PeBuilder::Format::Pe32 : PeBuilder::Format::Pe32Plus);
    builder.SetMachine(traits.machine).SetOsVersion(traits.osMajor, traits.osMinor);
    builder.SetSubsystem(PeBuilder::SubsystemNative);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<std::uint8_t>(32, 0xC3)});
    if (traits.versionResource) {
        PeBuilder::VersionInfo info;
        info.fileVersion = traits.fileVersion;
        info.productVersion = traits.fileVersion;
        info.fileFlags = traits.fileFlags;
        info.fileType = 3;     // driver
        info.fileSubtype = 7;  // system driver
        builder.AddVersionResource(info);
    }
    return builder.Bytes();
}

void ModuleFixture::Put(const std::u16string& path, const std::vector<unsigned char>& bytes, std::uint32_t attributes)
{
    winsim::FileNode& node = machine.files.MakeFile(path, bytes);
    node.attributes = attributes;
    node.creationTime = node.lastAccessTime = node.lastWriteTime = kOldTime;
}

std::shared_ptr<winsim::FileNode> ModuleFixture::Node(const std::u16string& path) const
{
    return machine.files.Find(path);
}

std::vector<unsigned char> ModuleFixture::Contents(const std::u16string& path) const
{
    std::shared_ptr<winsim::FileNode> node = Node(path);
    return node ? node->Contents() : std::vector<unsigned char>();
}

LPtrRef<TestModuleContainer> ModuleFixture::Carrying(const ImageTraits& traits)
{
    LPtrRef<TestModuleContainer> container = TestModuleContainer::Create(DriverImage(traits), kPayloadTime);
    container->buildType = TestModuleContainer::BuildRelease;
    container->version = PackVersion(7, 5);
    container->machine = LCommon::System::Manager::MachineX64;
    container->osVersion = PackVersion(5, 2);
    return container;
}

void ModuleFixture::ExpectInstallOver(DriverManagement::BaseObject& module, const TestModuleContainer& container,
                                      const std::vector<unsigned char>& before, bool current)
{
    using DriverManagement::InstallResult;
    EXPECT_EQ(module.IsInstalledUpToDate(), current ? 1u : 0u);
    if (current) {
        EXPECT_EQ(module.Install(1), InstallResult::AlreadyUpToDate);
        EXPECT_EQ(Contents(kDriverPath), before);
        EXPECT_EQ(Node(kDriverPath)->lastWriteTime, kOldTime);
        EXPECT_EQ(container.bodyReads, 0u);
    } else {
        EXPECT_EQ(module.Install(1), InstallResult::Updated);
        EXPECT_EQ(Contents(kDriverPath), container.body);
        EXPECT_EQ(module.IsInstalledUpToDate(), 1u);
    }
}

}  // namespace ModuleTest
