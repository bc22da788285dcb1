// The synchronization driver as the installer works on it: every setting it
// registers, activation only at the next reboot, and its main device.
#include <gtest/gtest.h>

#include <windows.h>

#include "ComponentTestSupport.h"
#include "drivermanagement/gen4/winnt/syncdriver07/Manager.h"
#include "system/File.h"

using DriverManagement::ActivateResult;
using DriverManagement::BaseObject;
using DriverManagement::DeactivateResult;
using DriverManagement::InstallResult;
using LCommon::System::File;
using namespace ComponentTest;
namespace Sync = DriverManagement::Gen4::WinNT::SyncDriver07;

namespace {

const std::string kOpenSignature = OpenSignature("SyncDriver07");

class SyncDriverTest : public Fixture {
protected:
    // The build's signed 7.5 image, checked in mode 2 as the installer does.
    LPtrRef<Sync::Manager> Make(unsigned int major = 7, unsigned int minor = 5)
    {
        return MakeManager<Sync::Manager>(kSyncName, "tg5ohrxe.sys", major, minor, 2);
    }
};

TEST_F(SyncDriverTest, FirstInstallRegistersEverySettingAndNeedsAReboot)
{
    LPtrRef<Sync::Manager> driver = Make();
    EXPECT_EQ(driver->Install(1), InstallResult::InstalledNeedReboot);

    ExpectRegistered(kSyncName, u"Quillmarsh Synchronization Driver (tg5ohrxe)", u"Boot Bus Extender",
                     u"{4A9C2E71-8B35-4F0D-9E62-7C1B5D3A8F40}");

    EXPECT_EQ(machine.files.Find(DriverPath(kSyncName))->Contents(), StandinImage("tg5ohrxe.sys"));
    EXPECT_EQ(DwordValue(ServiceKey(kSyncName) + u"\\LifeTime", u"Auto"), 1);
    EXPECT_EQ(StringValue(ServiceKey(kSyncName) + u"\\LifeTime\\" + kUnique, u"File"), kHolder);
    // Not started: a boot driver loads at the next system start.
    EXPECT_EQ(State(kSyncName), DWORD(SERVICE_STOPPED));
    EXPECT_EQ(driver->IsRunning(), 0u);
}

TEST_F(SyncDriverTest, AfterTheRebootTheRunningDriverIsCurrent)
{
    EXPECT_EQ(Make()->Install(1), InstallResult::InstalledNeedReboot);
    machine.Reboot();
    ASSERT_EQ(State(kSyncName), DWORD(SERVICE_RUNNING));
    LPtrRef<Sync::Manager> driver = Make();
    EXPECT_EQ(driver->IsRunning(), 1u);
    EXPECT_EQ(driver->IsRunningUpToDate(), 1u);
    EXPECT_EQ(driver->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(driver->Install(1), InstallResult::AlreadyUpToDate);
    // The running 7.5 is not what a 7.6 installer carries.
    EXPECT_EQ(Make(7, 6)->IsRunningUpToDate(), 0u);
}

TEST_F(SyncDriverTest, NeitherStartedNorStoppedBeforeAReboot)
{
    LPtrRef<Sync::Manager> driver = Make();
    PlaceDriver(kSyncName, DriverImage(7, 4));
    EXPECT_EQ(driver->Activate(), ActivateResult::ActivatedNeedReboot);
    EXPECT_EQ(State(kSyncName), DWORD(SERVICE_STOPPED));
    ASSERT_EQ(StartDriver(kSyncName), 0u);
    EXPECT_EQ(driver->Start(), 0u);
    EXPECT_EQ(driver->Stop(), 0u);
    EXPECT_EQ(State(kSyncName), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(driver->IsRunning(), 1u);
    EXPECT_EQ(driver->IsRunningUpToDate(), 0u);
    EXPECT_EQ(driver->Activate(), ActivateResult::ReactivatedNeedReboot);
    EXPECT_EQ(driver->Deactivate(), DeactivateResult::DeactivatedNeedReboot);
    EXPECT_EQ(State(kSyncName), DWORD(SERVICE_RUNNING));
}

TEST_F(SyncDriverTest, OpenGivesTheMainDeviceAndReportsSafeMode)
{
    LPtrRef<Sync::Manager> driver = Make();
    unsigned int error = 0;
    EXPECT_EQ(Raised([&] { driver->Open(); }, nullptr, &error), typeid(File::FileNotFoundException).name());

    PlaceAndStart(kSyncName, StandinImage("tg5ohrxe.sys"));
    LPtrRef<LCommon::System::Handle> handle = driver->Open();
    ASSERT_TRUE(static_cast<bool>(handle));
    EXPECT_NE(handle->Get(), INVALID_HANDLE_VALUE);

    standins.Settings(kSyncName)->openRefusal = 0xE0000004;
    std::string signature;
    EXPECT_EQ(Raised([&] { driver->Open(); }, &signature), typeid(BaseObject::SafeModeDetectedException).name());
    EXPECT_EQ(signature, kOpenSignature);
    // The other drivers' refusals are not this driver's.
    standins.Settings(kSyncName)->openRefusal = 0xE0000003;
    EXPECT_EQ(Raised([&] { driver->Open(); }, nullptr, &error), typeid(File::Exception).name());
    EXPECT_EQ(error, 0xE0000003u);
}

TEST_F(SyncDriverTest, OpenDeniedKeepsTheFileError)
{
    ScriptedDevice(kSyncName)->openError = ERROR_ACCESS_DENIED;
    unsigned int error = 0;
    EXPECT_EQ(Raised([this] { Make()->Open(); }, nullptr, &error), typeid(File::AccessDeniedException).name());
    EXPECT_EQ(error, unsigned(ERROR_ACCESS_DENIED));
}

}  // namespace
