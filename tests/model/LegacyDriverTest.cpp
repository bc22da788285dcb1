// BaseLegacyDriver on a simulated machine: its image and registration
// installed and removed for real, started and stopped through winsim's
// service control manager, and a lifetime record whose answers the test
// chooses.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <winsim/ScriptedServiceModels.h>

#include "ModuleTestSupport.h"
#include "drivermanagement/BaseLegacyDriver.h"
#include "system/ServiceControlService.h"

using namespace DriverManagement;
using LCommon::System::ServiceControl::Service;

namespace {

const char16_t kName[] = u"QmTest";

// A lifetime record that logs each call and answers as set.
class ScriptedLifeTime : public BaseLifeTime {
public:
    unsigned int IsAttached() override { return Record("IsAttached()", attached); }
    unsigned int IsThereSomethingToDetach() override { return Record("IsThereSomethingToDetach()", toDetach); }
    void Attach(unsigned int automatic) override { Record("Attach(" + std::to_string(automatic) + ")", 0); }
    void Detach() override
    {
        Record("Detach()", 0);
        if (missing) {
            throw ObjectNotFoundException("Detach", __LINE__);
        }
    }
    unsigned int Purge() override
    {
        Record("Purge()", 0);
        if (missing) {
            throw ObjectNotFoundException("Purge", __LINE__);
        }
        return mayGo;
    }
    unsigned int IsExpired() override { return Record("IsExpired()", expired); }

    std::string calls;
    unsigned int attached = 1;
    unsigned int toDetach = 0;
    unsigned int mayGo = 1;
    unsigned int expired = 0;
    // The driver's service key is gone: Detach and Purge raise.
    bool missing = false;

private:
    unsigned int Record(const std::string& call, unsigned int answer)
    {
        calls += calls.empty() ? call : " " + call;
        return answer;
    }
};

// Runs while winsim's service manager says so.
class TestLegacyDriver : public BaseLegacyDriver {
public:
    TestLegacyDriver(winsim::Machine& machine, LPtrRef<BaseLifeTime> lifeTime, LPtrRef<BaseDriverModule> module,
                     LPtrRef<BaseLegacyDriverRegistration> registration)
        : BaseLegacyDriver(kName, lifeTime, module, registration), m_machine(machine)
    {
    }

    unsigned int IsRunning() override
    {
        return m_machine.services.Status(kName).dwCurrentState != SERVICE_STOPPED ? 1 : 0;
    }

private:
    winsim::Machine& m_machine;
};

class LegacyDriverTest : public ModuleTest::ModuleFixture {
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        model = std::make_shared<winsim::ScriptedKernelDriver>();
        machine.services.SetDriverModel(u"qmtest.sys", winsim::AlwaysDriver(model));
        lifeTime = LMakeRef<ScriptedLifeTime>();
        ModuleTest::ImageTraits traits;
        LPtrRef<BaseDriverModule> module(new BaseDriverModule(u"qmtest.sys", Carrying(traits)));
        LPtrRef<BaseLegacyDriverRegistration> registration(new BaseLegacyDriverRegistration(
            kName, u"Quillmarsh test driver", u"", Service::DemandStart, Service::ErrorNormal,
            u"system32\\drivers\\qmtest.sys", u"", LUnicodeStringArray()));
        driver = LPtrRef<TestLegacyDriver>(new TestLegacyDriver(machine, lifeTime, module, registration));
    }

    bool Registered() const { return machine.services.Exists(kName); }
    bool HasImage() const { return Node(kDriverPath) != nullptr; }
    DWORD State() const { return machine.services.Status(kName).dwCurrentState; }

    std::shared_ptr<winsim::ScriptedKernelDriver> model;
    LPtrRef<ScriptedLifeTime> lifeTime;
    LPtrRef<TestLegacyDriver> driver;
};

}  // namespace

TEST_F(LegacyDriverTest, InstallStartsAndAttachesFreshThenRefreshesTheReference)
{
    EXPECT_EQ(0u, driver->IsInstalled());
    EXPECT_EQ(InstallResult::Installed, driver->Install(1));
    EXPECT_TRUE(HasImage());
    EXPECT_TRUE(Registered());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_EQ("Attach(1)", lifeTime->calls);

    lifeTime->calls.clear();
    EXPECT_EQ(1u, driver->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::AlreadyUpToDate, driver->Install(1));
    // Attached on every install, also when nothing changed; the
    // registration is this installer's, so the driver stays removable.
    EXPECT_EQ("IsAttached() Attach(1)", lifeTime->calls);
    EXPECT_EQ(1u, model->starts);

    // A reference that is not recorded makes the driver out of date.
    lifeTime->attached = 0;
    EXPECT_EQ(0u, driver->IsInstalledUpToDate());
    EXPECT_EQ(1u, driver->IsActiveMeet());
}

TEST_F(LegacyDriverTest, InstallWithoutActivationAttachesByWhatThePartsDid)
{
    EXPECT_EQ(InstallResult::Installed, driver->Install(0));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), State());
    EXPECT_EQ("Attach(1)", lifeTime->calls);

    // Current parts but not running: starting it is an update, of a
    // registration this installer made.
    lifeTime->calls.clear();
    EXPECT_EQ(InstallResult::Updated, driver->Install(1));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_EQ("Attach(1)", lifeTime->calls);

    // A registration without the mark of this installer is someone else's.
    ASSERT_TRUE(machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\QmTest")
                    ->DeleteValue(u"InstallerCreated"));
    lifeTime->calls.clear();
    EXPECT_EQ(InstallResult::AlreadyUpToDate, driver->Install(1));
    EXPECT_EQ("Attach(0)", lifeTime->calls);
}

TEST_F(LegacyDriverTest, StartWaitsOneSecondAtATimeWhileTheDatabaseIsLocked)
{
    driver->Install(0);
    for (unsigned int call = 1; call <= 3; ++call) {
        machine.faults.FailOnCall("StartServiceW", call, ERROR_SERVICE_DATABASE_LOCKED);
    }
    const unsigned int startCalls = machine.faults.CallCount("StartServiceW");
    const unsigned int sleeps = machine.faults.CallCount("Sleep");
    const std::uint64_t ticks = machine.clock.TickCount();
    EXPECT_EQ(1u, driver->Start());
    EXPECT_EQ(startCalls + 4, machine.faults.CallCount("StartServiceW"));
    EXPECT_EQ(sleeps + 3, machine.faults.CallCount("Sleep"));
    EXPECT_EQ(ticks + 3000, machine.clock.TickCount());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());

    // Already running counts as started.
    EXPECT_EQ(1u, driver->Start());
    EXPECT_EQ(1u, model->starts);
}

TEST_F(LegacyDriverTest, StopAnswersByWhatTheDriverDid)
{
    driver->Install(1);
    EXPECT_EQ(1u, driver->Stop());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), State());
    // Not running counts as stopped.
    EXPECT_EQ(1u, driver->Stop());

    // A driver without an unload routine goes only with a reboot.
    model->canUnload = false;
    driver->Start();
    EXPECT_EQ(0u, driver->Stop());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_EQ(DeactivateResult::DeactivatedNeedReboot, driver->Deactivate());
}

TEST_F(LegacyDriverTest, AStopLeftPendingIsAUsageConflict)
{
    driver->Install(1);
    model->stopAnswer = winsim::KernelDriver::StopAnswer::Pending;
    EXPECT_THROW(driver->Stop(), BaseObject::UsageConflictException);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOP_PENDING), State());
    // Removal stops first, so it raises before anything is removed.
    EXPECT_THROW(driver->Remove(1), BaseObject::UsageConflictException);
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(HasImage());
}

TEST_F(LegacyDriverTest, RemoveStopsThenTakesRegistrationAndImage)
{
    EXPECT_EQ(RemoveResult::NotInstalled, driver->Remove(1));
    driver->Install(1);
    EXPECT_EQ(RemoveResult::Removed, driver->Remove(1));
    EXPECT_FALSE(Registered());
    EXPECT_FALSE(HasImage());
    EXPECT_EQ(1u, model->stops);
    EXPECT_EQ(0u, driver->IsInstalled());
}

TEST_F(LegacyDriverTest, UninstallRemovesOnlyWhenNobodyHoldsTheDriver)
{
    driver->Install(1);
    lifeTime->calls.clear();
    lifeTime->mayGo = 0;
    EXPECT_EQ(UninstallResult::StillReferenced, driver->Uninstall(1));
    EXPECT_EQ("Detach() Purge()", lifeTime->calls);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(HasImage());
    EXPECT_EQ(PurgeResult::StillReferenced, driver->Purge(1));

    lifeTime->mayGo = 1;
    EXPECT_EQ(UninstallResult::Removed, driver->Uninstall(1));
    EXPECT_FALSE(Registered());
    EXPECT_FALSE(HasImage());
    // Nothing left: removal's NotInstalled becomes the uninstall's.
    EXPECT_EQ(UninstallResult::NotInstalled, driver->Uninstall(1));
    EXPECT_EQ(PurgeResult::NotInstalled, driver->Purge(1));
}

TEST_F(LegacyDriverTest, AMissingRecordNeverBlocksRemoval)
{
    driver->Install(1);
    lifeTime->missing = true;
    lifeTime->calls.clear();
    EXPECT_EQ(UninstallResult::Removed, driver->Uninstall(1));
    EXPECT_EQ("Detach() Purge()", lifeTime->calls);
    EXPECT_FALSE(Registered());

    driver->Install(1);
    EXPECT_EQ(PurgeResult::Removed, driver->Purge(1));
    EXPECT_FALSE(HasImage());
    // Only uninstalling and purging pass over it; an explicit detach reports it.
    EXPECT_THROW(driver->DetachReference(), BaseLifeTime::ObjectNotFoundException);
}

TEST_F(LegacyDriverTest, ReferenceOperationsGoToTheLifeTime)
{
    lifeTime->expired = 1;
    lifeTime->toDetach = 1;
    lifeTime->attached = 0;
    EXPECT_EQ(1u, driver->IsExpired());
    EXPECT_EQ(1u, driver->IsThereReferenceToDetach());
    EXPECT_EQ(0u, driver->IsReferenceAttached());
    driver->AttachReference();
    driver->DetachReference();
    EXPECT_EQ("IsExpired() IsThereSomethingToDetach() IsAttached() Attach(0) Detach()", lifeTime->calls);
}
