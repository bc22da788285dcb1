// The two driver images: where they go, and the signature the
// synchronization driver's image must carry in check mode 2.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "ComponentTestSupport.h"
#include "base/PeLayout.h"
#include "drivermanagement/gen4/winnt/envdriver03/Module.h"
#include "drivermanagement/gen4/winnt/syncdriver07/Module.h"
#include "support/PeBuilder.h"
#include "support/TestModuleContainer.h"

using DriverManagement::InstallResult;
using LCommon::Load16;
using LCommon::Load32;
namespace PeLayout = LCommon::PeLayout;
using TestSupport::PackVersion;
using TestSupport::PeBuilder;
using TestSupport::TestModuleContainer;
using namespace ComponentTest;
namespace Sync = DriverManagement::Gen4::WinNT::SyncDriver07;
namespace Env = DriverManagement::Gen4::WinNT::EnvDriver03;

namespace {

// Where the named section's raw data starts in the file.
std::size_t SectionOffset(const Bytes& image, const std::string& name)
{
    const std::size_t pe = Load32(image.data() + PeLayout::LfanewOffset);
    const unsigned int count = Load16(image.data() + pe + PeLayout::FileHeaderOffset + PeLayout::FileNumberOfSections);
    const unsigned int optional =
        Load16(image.data() + pe + PeLayout::FileHeaderOffset + PeLayout::FileSizeOfOptionalHeader);
    const unsigned char* table = image.data() + pe + PeLayout::OptionalHeaderOffset + optional;
    for (unsigned int i = 0; i < count; ++i) {
        const char* entryName = reinterpret_cast<const char*>(table + i * PeLayout::SectionHeaderSize);
        if (std::string(entryName, strnlen(entryName, 8)) == name) {
            return PeLayout::ReadSection(table, i).pointerToRawData;
        }
    }
    ADD_FAILURE() << "no section " << name;
    return 0;
}

class ComponentModuleTest : public Fixture {
protected:
    LPtrRef<Sync::Module> SyncModule(unsigned int mode)
    {
        return LPtrRef<Sync::Module>(new Sync::Module(kSyncName, Carrying(StandinImage("tg5ohrxe.sys"), 7, 5), mode));
    }

    void Installed(const Bytes& image) { machine.files.MakeFile(DriverPath(kSyncName), image); }
};

TEST_F(ComponentModuleTest, SignedImageIsCurrentInModeTwo)
{
    Installed(StandinImage("tg5ohrxe.sys"));
    EXPECT_EQ(SyncModule(2)->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(SyncModule(2)->Install(1), InstallResult::AlreadyUpToDate);
}

TEST_F(ComponentModuleTest, UnsignedImageIsStaleInModeTwoOnlyAndIsReplaced)
{
    const Bytes unsigned75 = DriverImage(7, 5);
    Installed(unsigned75);
    EXPECT_EQ(SyncModule(0)->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(SyncModule(1)->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(SyncModule(3)->IsInstalledUpToDate(), 1u);
    LPtrRef<Sync::Module> checking = SyncModule(2);
    EXPECT_EQ(checking->IsInstalledUpToDate(), 0u);
    EXPECT_EQ(checking->Install(1), InstallResult::Updated);
    EXPECT_EQ(machine.files.Find(DriverPath(kSyncName))->Contents(), StandinImage("tg5ohrxe.sys"));
    EXPECT_EQ(checking->IsInstalledUpToDate(), 1u);
}

TEST_F(ComponentModuleTest, ChangedOrUnreadableSignatureIsStale)
{
    Bytes changed = StandinImage("tg5ohrxe.sys");
    changed[SectionOffset(changed, ".text") + 0x10] ^= 0x5A;
    Installed(changed);
    EXPECT_EQ(SyncModule(0)->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(SyncModule(2)->IsInstalledUpToDate(), 0u);

    // A signature section whose record is nothing but zeros.
    PeBuilder builder(PeBuilder::Format::Pe32Plus);
    builder.SetMachine(PeBuilder::MachineAmd64).SetOsVersion(5, 2).SetSubsystem(PeBuilder::SubsystemNative);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<std::uint8_t>(64, 0xC3)});
    builder.AddSection({".lisign2", PeBuilder::SectionReadOnlyData, std::vector<std::uint8_t>(264, 0)});
    PeBuilder::VersionInfo info;
    info.fileVersion = PackVersion(7, 5);
    builder.AddVersionResource(info);
    Installed(builder.Bytes());
    EXPECT_EQ(SyncModule(0)->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(SyncModule(2)->IsInstalledUpToDate(), 0u);
}

TEST_F(ComponentModuleTest, SignatureDoesNotRescueAnImageOfTheWrongVersion)
{
    LPtrRef<TestModuleContainer> newer = Carrying(StandinImage("tg5ohrxe.sys"), 7, 5);
    newer->version = PackVersion(7, 6);
    Installed(StandinImage("tg5ohrxe.sys"));
    LPtrRef<Sync::Module> module(new Sync::Module(kSyncName, newer, 2));
    EXPECT_EQ(module->IsInstalledUpToDate(), 0u);
    ASSERT_TRUE(DeleteFileW(DriverPath(kSyncName).c_str()));
    EXPECT_EQ(SyncModule(2)->IsInstalledUpToDate(), 0u);
}

TEST_F(ComponentModuleTest, EnvironmentImageNeedsNoSignature)
{
    machine.files.MakeFile(DriverPath(kEnvName), DriverImage(3, 1));
    LPtrRef<TestModuleContainer> container = Carrying(DriverImage(3, 1), 3, 1);
    LPtrRef<Env::Module> env(new Env::Module(kEnvName, container));
    EXPECT_EQ(env->IsInstalledUpToDate(), 1u);
    container->version = PackVersion(3, 2);
    EXPECT_EQ(env->IsInstalledUpToDate(), 0u);
}

}  // namespace
