// Whether an installed PE module is current by its image header (machine,
// operating-system version) on top of its version resource, and where the
// system and driver modules are placed.
#include <gtest/gtest.h>

#include <windows.h>

#include "ModuleTestSupport.h"
#include "drivermanagement/BaseDriverModule.h"
#include "drivermanagement/BasePeModule.h"
#include "drivermanagement/BaseSystemModule.h"
#include "system/Wow64FsRedirectionDisabler.h"

using namespace DriverManagement;
using namespace ModuleTest;
using LCommon::System::Manager;

namespace {

class ModuleImageTest : public ModuleFixture {};

struct ImageCase {
    const char* what;
    std::uint16_t machine;
    std::uint16_t osMajor;
    std::uint16_t osMinor;
    Manager::MachineType wantedMachine;
    std::uint64_t wantedOs;
    bool current;
};

const std::uint64_t kAny = BaseModuleContainer::AnyVersion;

const ImageCase kCases[] = {
    {"x64 for NT 5.2", PeBuilder::MachineAmd64, 5, 2, Manager::MachineX64, PackVersion(5, 2), true},
    {"x86 where x64 is wanted", PeBuilder::MachineI386, 5, 2, Manager::MachineX64, PackVersion(5, 2), false},
    {"x86 for NT 5.0", PeBuilder::MachineI386, 5, 0, Manager::MachineX86, PackVersion(5, 0), true},
    {"x64 where x86 is wanted", PeBuilder::MachineAmd64, 5, 0, Manager::MachineX86, PackVersion(5, 0), false},
    {"Itanium where any machine is wanted", PeBuilder::MachineIa64, 5, 2, Manager::MachineUnknown,
     PackVersion(5, 2), true},
    {"Itanium where x64 is wanted", PeBuilder::MachineIa64, 5, 2, Manager::MachineX64, PackVersion(5, 2), false},
    // A machine the installer does not know is never current, whatever is wanted.
    {"ARM where any machine is wanted", 0x01C4, 5, 2, Manager::MachineUnknown, kAny, false},
    // The OS version must match exactly: a higher one is as wrong as a lower one.
    {"NT 6.0 where 5.2 is wanted", PeBuilder::MachineAmd64, 6, 0, Manager::MachineX64, PackVersion(5, 2), false},
    {"NT 5.1 where 5.2 is wanted", PeBuilder::MachineAmd64, 5, 1, Manager::MachineX64, PackVersion(5, 2), false},
    {"NT 5.3 where 5.2 is wanted", PeBuilder::MachineAmd64, 5, 3, Manager::MachineX64, PackVersion(5, 2), false},
    {"NT 10.0 where any OS is wanted", PeBuilder::MachineAmd64, 10, 0, Manager::MachineX64, kAny, true},
};

TEST_F(ModuleImageTest, InstallReplacesAnImageForAnotherMachineOrOperatingSystem)
{
    for (const ImageCase& row : kCases) {
        SCOPED_TRACE(row.what);
        ImageTraits installed;
        installed.machine = row.machine;
        installed.osMajor = row.osMajor;
        installed.osMinor = row.osMinor;

        // The carried image always meets the container's own rules.
        ImageTraits carried;
        if (row.wantedMachine == Manager::MachineX86) {
            carried.machine = PeBuilder::MachineI386;
        }
        carried.osMajor = row.wantedOs == kAny ? 6 : static_cast<std::uint16_t>(row.wantedOs >> 48);
        carried.osMinor = row.wantedOs == kAny ? 1 : static_cast<std::uint16_t>(row.wantedOs >> 32);
        LPtrRef<TestModuleContainer> container = Carrying(carried);
        container->machine = row.wantedMachine;
        container->osVersion = row.wantedOs;
        ExpectInstallOver<BasePeModule>(installed, container, row.current);
    }
}

TEST_F(ModuleImageTest, TheVersionResourceIsCheckedBeforeTheHeader)
{
    ImageTraits older;
    older.fileVersion = PackVersion(7, 4);
    Put(kDriverPath, DriverImage(older));
    LPtrRef<BasePeModule> module(new BasePeModule(kDriverPath, Carrying(ImageTraits())));
    EXPECT_EQ(module->IsInstalledUpToDate(), 0u);
}

TEST_F(ModuleImageTest, DamagedImagesAreNotCurrentAndRaiseNothing)
{
    std::vector<unsigned char> shortImage = DriverImage(ImageTraits());
    shortImage.resize(63);
    std::vector<unsigned char> headerPastTheEnd = DriverImage(ImageTraits());
    const std::uint32_t pastTheEnd = static_cast<std::uint32_t>(headerPastTheEnd.size());
    for (int i = 0; i < 4; ++i) {
        headerPastTheEnd[60 + i] = static_cast<unsigned char>(pastTheEnd >> (8 * i));
    }
    std::vector<unsigned char> headerAtTheVeryEnd = headerPastTheEnd;
    for (int i = 0; i < 4; ++i) {
        headerAtTheVeryEnd[60 + i] = static_cast<unsigned char>((pastTheEnd - 20) >> (8 * i));
    }
    std::vector<unsigned char> hugeOffset = DriverImage(ImageTraits());
    for (int i = 0; i < 4; ++i) {
        hugeOffset[60 + i] = 0xFF;
    }
    std::vector<unsigned char> noSignature = DriverImage(ImageTraits());
    noSignature[0] = 'Z';
    std::vector<unsigned char> noPeSignature = DriverImage(ImageTraits());
    noPeSignature[0x80] = 'X';

    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } damaged[] = {
        {"empty", {}},
        {"63 bytes", shortImage},
        {"e_lfanew past the end", headerPastTheEnd},
        {"e_lfanew 20 bytes before the end", headerAtTheVeryEnd},
        {"e_lfanew 0xFFFFFFFF", hugeOffset},
        {"no MZ", noSignature},
        {"no PE signature", noPeSignature},
    };
    for (const auto& row : damaged) {
        SCOPED_TRACE(row.what);
        Put(kDriverPath, row.bytes);
        LPtrRef<TestModuleContainer> container = Carrying(ImageTraits());
        container->buildType = BaseModuleContainer::BuildAny;
        container->version = BaseModuleContainer::AnyVersion;
        container->machine = Manager::MachineUnknown;
        container->osVersion = BaseModuleContainer::AnyVersion;
        LPtrRef<BasePeModule> module(new BasePeModule(kDriverPath, container));

        EXPECT_NO_THROW(EXPECT_EQ(module->IsInstalledUpToDate(), 0u));
        EXPECT_EQ(module->Install(1), InstallResult::Updated);
        EXPECT_EQ(Contents(kDriverPath), container->body);
    }
}

TEST_F(ModuleImageTest, SystemAndDriverModulesLiveInTheirDirectories)
{
    LPtrRef<TestModuleContainer> container = Carrying(ImageTraits());
    LPtrRef<BaseSystemModule> service(new BaseSystemModule(u"qmtest.exe", container));
    LPtrRef<BaseDriverModule> driver(new BaseDriverModule(u"qmtest.sys", container));
    EXPECT_EQ(TestSupport::Narrow(service->GetFilePathName().Data()), "C:\\Windows\\system32\\qmtest.exe");
    EXPECT_EQ(TestSupport::Narrow(driver->GetFilePathName().Data()), "C:\\Windows\\system32\\drivers\\qmtest.sys");

    EXPECT_EQ(driver->Install(1), InstallResult::Installed);
    EXPECT_EQ(Contents(u"C:\\Windows\\system32\\drivers\\qmtest.sys"), container->body);

    // Outside the NT family the drivers stay under the Windows directory's
    // system32, while the system directory is another one.
    machine.facts.platformId = winsim::PlatformId::Windows9x;
    machine.facts.majorVersion = 4;
    machine.facts.minorVersion = 10;
    machine.facts.ApplyVersionDefaults();
    StartLibrary();
    LPtrRef<BaseSystemModule> oldService(new BaseSystemModule(u"qmtest.exe", container));
    LPtrRef<BaseDriverModule> oldDriver(new BaseDriverModule(u"qmtest.sys", container));
    EXPECT_EQ(TestSupport::Narrow(oldService->GetFilePathName().Data()), "C:\\Windows\\SYSTEM\\qmtest.exe");
    EXPECT_EQ(TestSupport::Narrow(oldDriver->GetFilePathName().Data()), "C:\\Windows\\system32\\drivers\\qmtest.sys");
}

TEST_F(ModuleImageTest, A32BitInstallerReachesTheNativeDriversDirectory)
{
    machine.process.bitness = 32;
    StartLibrary();
    LPtrRef<TestModuleContainer> container = Carrying(ImageTraits());
    LPtrRef<BaseDriverModule> driver(new BaseDriverModule(u"qmtest.sys", container));
    {
        LCommon::System::Wow64FsRedirectionDisabler native;
        EXPECT_EQ(driver->Install(1), InstallResult::Installed);
        EXPECT_EQ(driver->Install(1), InstallResult::AlreadyUpToDate);
        native.Restore();
    }
    EXPECT_TRUE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\qmtest.sys"));
    EXPECT_FALSE(machine.files.Exists(u"C:\\Windows\\SysWOW64\\drivers\\qmtest.sys"));
    // Redirected again, the same path names the 32-bit directory, where nothing is.
    EXPECT_EQ(driver->IsInstalled(), 0u);
}

}  // namespace
