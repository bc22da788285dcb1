// The environment driver: its settings, started and restarted at once by the
// installer, its main device's refusal codes, and references kept by the
// driver where the registry is denied.
#include <gtest/gtest.h>

#include <windows.h>

#include "ComponentTestSupport.h"
#include "drivermanagement/gen4/winnt/envdriver03/Manager.h"
#include "system/File.h"

using DriverManagement::ActivateResult;
using DriverManagement::BaseObject;
using DriverManagement::InstallResult;
using DriverManagement::RemoveResult;
using LCommon::System::File;
using TestSupport::PackVersion;
using namespace ComponentTest;
namespace Env = DriverManagement::Gen4::WinNT::EnvDriver03;

namespace {

const std::string kOpenSignature = OpenSignature("EnvDriver03");

class EnvDriverTest : public Fixture {
protected:
    LPtrRef<Env::Manager> Make(unsigned int major = 3, unsigned int minor = 1)
    {
        return MakeManager<Env::Manager>(kEnvName, "tv8ohrxe.sys", major, minor);
    }

    // The version the running driver reports, as major<<48 | minor<<32.
    unsigned long long RunningVersion() const
    {
        const std::vector<unsigned char>& reply = Loaded(kEnvName)->StateReply();
        return (static_cast<unsigned long long>(reply[0] | (reply[1] << 8)) << 48) |
               (static_cast<unsigned long long>(reply[4] | (reply[5] << 8)) << 32);
    }
};

TEST_F(EnvDriverTest, FirstInstallRegistersEverySettingAndStartsTheDriver)
{
    LPtrRef<Env::Manager> driver = Make();
    EXPECT_EQ(driver->Install(1), InstallResult::Installed);

    ExpectRegistered(kEnvName, u"Quillmarsh Environment Driver (tv8ohrxe)", u"",
                     u"{D2716B0E-5C4A-4E93-A18F-0B6E9C72D5A3}");
    // No group at all, not an empty one.
    EXPECT_EQ(machine.registry.FindKey(ServiceKey(kEnvName))->FindValue(u"Group"), nullptr);

    EXPECT_EQ(DwordValue(ServiceKey(kEnvName) + u"\\LifeTime", u"Auto"), 1);
    EXPECT_EQ(State(kEnvName), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(RunningVersion(), PackVersion(3, 1));
    EXPECT_EQ(driver->IsRunningUpToDate(), 1u);
    EXPECT_EQ(driver->Install(1), InstallResult::AlreadyUpToDate);
}

TEST_F(EnvDriverTest, RunningOlderInstanceIsStoppedAndRestarted)
{
    // The files and registration are current, but an older build still runs.
    EXPECT_EQ(Make()->Install(0), InstallResult::Installed);
    machine.files.MakeFile(DriverPath(kEnvName), DriverImage(3, 0));
    ASSERT_EQ(StartDriver(kEnvName), 0u);
    machine.files.MakeFile(DriverPath(kEnvName), StandinImage("tv8ohrxe.sys"));
    const std::shared_ptr<Standins::StandinDriver> old = Loaded(kEnvName);
    ASSERT_EQ(RunningVersion(), PackVersion(3, 0));

    LPtrRef<Env::Manager> driver = Make();
    EXPECT_EQ(driver->IsRunning(), 1u);
    EXPECT_EQ(driver->IsRunningUpToDate(), 0u);
    EXPECT_EQ(driver->IsActiveMeet(), 0u);
    EXPECT_EQ(driver->Activate(), ActivateResult::Reactivated);
    EXPECT_NE(Loaded(kEnvName), old);
    EXPECT_EQ(RunningVersion(), PackVersion(3, 1));
    EXPECT_EQ(driver->Activate(), ActivateResult::AlreadyActive);
}

TEST_F(EnvDriverTest, RemoveStopsTheDriverAndTakesEveryPartAway)
{
    EXPECT_EQ(Make()->Install(1), InstallResult::Installed);
    EXPECT_EQ(Make()->Remove(1), RemoveResult::Removed);
    EXPECT_EQ(Loaded(kEnvName), nullptr);
    EXPECT_FALSE(machine.services.Exists(kEnvName));
    EXPECT_FALSE(machine.files.Exists(DriverPath(kEnvName)));
    EXPECT_EQ(machine.registry.FindKey(EventSourceKey(kEnvName)), nullptr);
}

TEST_F(EnvDriverTest, OpenTranslatesTheDriversRefusals)
{
    LPtrRef<Env::Manager> driver = Make();
    std::string signature;
    unsigned int error = 0;

    // Built for a newer system than this NT 6.1.
    PlaceAndStart(kEnvName, DriverImage(3, 1, 0, 6, 2));
    EXPECT_EQ(Raised([&] { driver->Open(); }, &signature), typeid(BaseObject::IncompatibleOsException).name());
    EXPECT_EQ(signature, kOpenSignature);
    SERVICE_STATUS status;
    ASSERT_EQ(machine.services.Control(kEnvName, SERVICE_CONTROL_STOP, &status), 0u);

    machine.files.MakeFile(DriverPath(kEnvName), StandinImage("tv8ohrxe.sys"));
    ASSERT_EQ(StartDriver(kEnvName), 0u);
    {
        LPtrRef<LCommon::System::Handle> first = driver->Open();
        ASSERT_TRUE(static_cast<bool>(first));
        EXPECT_EQ(Raised([&] { driver->Open(); }, &signature), typeid(BaseObject::UsageConflictException).name());
        EXPECT_EQ(signature, kOpenSignature);
    }
    EXPECT_TRUE(static_cast<bool>(driver->Open()));

    standins.Settings(kEnvName)->openRefusal = 0xE0000004;
    EXPECT_EQ(Raised([&] { driver->Open(); }, &signature), typeid(BaseObject::SafeModeDetectedException).name());
    EXPECT_EQ(signature, kOpenSignature);
    standins.Settings(kEnvName)->openRefusal = 0xE0000002;
    EXPECT_EQ(Raised([&] { driver->Open(); }, nullptr, &error), typeid(File::Exception).name());
    EXPECT_EQ(error, 0xE0000002u);
    standins.Settings(kEnvName)->openRefusal = ERROR_ACCESS_DENIED;
    EXPECT_EQ(Raised([&] { driver->Open(); }, nullptr, &error), typeid(File::AccessDeniedException).name());
    EXPECT_EQ(error, unsigned(ERROR_ACCESS_DENIED));
}

TEST_F(EnvDriverTest, StandardUsersReferenceIsKeptByTheRunningDriver)
{
    EXPECT_EQ(Make()->Install(1), InstallResult::Installed);
    machine.registry.FindKey(ServiceKey(kEnvName))->RemoveSubkey(u"LifeTime");
    machine.facts.isAdministrator = false;
    LPtrRef<Env::Manager> driver = Make();
    driver->AttachReference();
    ASSERT_EQ(Loaded(kEnvName)->Holders().size(), 1u);
    EXPECT_EQ(Loaded(kEnvName)->Holders()[0].unique, kUnique);
    EXPECT_FALSE(Loaded(kEnvName)->Holders()[0].automatic);
    EXPECT_EQ(machine.registry.FindKey(ServiceKey(kEnvName) + u"\\LifeTime"), nullptr);
}

}  // namespace
