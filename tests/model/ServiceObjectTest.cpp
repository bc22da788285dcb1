// BaseService on a simulated machine: a Win32 service's program image and
// registration installed for real, and its program (a scripted model)
// started and stopped through winsim's service control manager.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include <winsim/ScriptedServiceModels.h>

#include "ModuleTestSupport.h"
#include "drivermanagement/BaseService.h"
#include "system/ServiceControlService.h"

using namespace DriverManagement;
using LCommon::System::ServiceControl::Service;

namespace {

const char16_t kName[] = u"QmService";
const char16_t kImage[] = u"C:\\Windows\\system32\\qmsvc.exe";

// Runs while winsim's service manager says so; the running instance is
// current unless the test says otherwise.
class TestService : public BaseService {
public:
    TestService(winsim::Machine& machine, LPtrRef<BaseSystemModule> module,
                LPtrRef<BaseServiceRegistration> registration)
        : BaseService(kName, module, registration), m_machine(machine)
    {
    }

    unsigned int IsRunning() override
    {
        return m_machine.services.Status(kName).dwCurrentState != SERVICE_STOPPED ? 1 : 0;
    }
    unsigned int IsRunningUpToDate() override { return current && IsRunning() != 0 ? 1 : 0; }

    bool current = true;

private:
    winsim::Machine& m_machine;
};

class ServiceObjectTest : public ModuleTest::ModuleFixture {
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        program = std::make_shared<winsim::ScriptedServiceProgram>();
        machine.services.SetServiceProgram(u"qmsvc.exe", winsim::AlwaysProgram(program));
        ModuleTest::ImageTraits traits;
        LPtrRef<BaseSystemModule> module(new BaseSystemModule(u"qmsvc.exe", Carrying(traits)));
        LPtrRef<BaseServiceRegistration> registration(new BaseServiceRegistration(
            kName, u"Quillmarsh test service", u"Tests the service object.", Service::Win32OwnProcess,
            Service::DemandStart, Service::ErrorNormal, u"%SystemRoot%\\system32\\qmsvc.exe", u"",
            LUnicodeStringArray(), u"LocalSystem", u""));
        service = LPtrRef<TestService>(new TestService(machine, module, registration));
    }

    DWORD State() const { return machine.services.Status(kName).dwCurrentState; }
    unsigned int Starts() const { return static_cast<unsigned int>(program->startArguments.size()); }

    std::shared_ptr<winsim::ScriptedServiceProgram> program;
    LPtrRef<TestService> service;
};

}  // namespace

TEST_F(ServiceObjectTest, InstallSetsUpAndStartsThenFindsEverythingCurrent)
{
    EXPECT_EQ(0u, service->IsInstalled());
    EXPECT_EQ(InstallResult::Installed, service->Install(1));
    EXPECT_NE(nullptr, Node(kImage));
    EXPECT_TRUE(machine.services.Exists(kName));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_EQ(1u, service->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::AlreadyUpToDate, service->Install(1));
    EXPECT_EQ(1u, Starts());
}

TEST_F(ServiceObjectTest, ActivateStartsOrReplacesWhatRuns)
{
    service->Install(0);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), State());
    EXPECT_EQ(1u, service->IsActiveMeet());
    EXPECT_EQ(ActivateResult::Activated, service->Activate());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_EQ(ActivateResult::AlreadyActive, service->Activate());

    // An outdated instance is stopped and started again.
    service->current = false;
    EXPECT_EQ(0u, service->IsActiveMeet());
    EXPECT_EQ(ActivateResult::Reactivated, service->Activate());
    EXPECT_EQ(1u, program->stops);
    EXPECT_EQ(2u, Starts());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    // Files current, instance not: Install restarts it and reports an update.
    EXPECT_EQ(InstallResult::Updated, service->Install(1));
    EXPECT_EQ(3u, Starts());
}

TEST_F(ServiceObjectTest, DeactivateStopsWhatRuns)
{
    service->Install(0);
    EXPECT_EQ(DeactivateResult::NotActive, service->Deactivate());
    EXPECT_EQ(0u, program->stops);
    service->Start();
    EXPECT_EQ(DeactivateResult::Deactivated, service->Deactivate());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), State());
    // Stopping what does not run is no error.
    service->Stop();
    EXPECT_EQ(1u, program->stops);
}

TEST_F(ServiceObjectTest, StartRetriesWhileTheDatabaseIsLockedAndAcceptsARunningService)
{
    service->Install(0);
    machine.faults.FailOnCall("StartServiceW", 1, ERROR_SERVICE_DATABASE_LOCKED);
    machine.faults.FailOnCall("StartServiceW", 2, ERROR_SERVICE_DATABASE_LOCKED);
    const std::uint64_t ticks = machine.clock.TickCount();
    service->Start();
    EXPECT_EQ(ticks + 2000, machine.clock.TickCount());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    service->Start();
    EXPECT_EQ(1u, Starts());

    program->startError = 1066;  // ERROR_SERVICE_SPECIFIC_ERROR
    service->Stop();
    EXPECT_THROW(service->Start(), Service::Exception);
}

TEST_F(ServiceObjectTest, ARefusedStopIsAnException)
{
    service->Install(1);
    // A service that does not accept a stop: the refusal propagates.
    program->controlsAccepted = 0;
    service->Stop();
    service->Start();
    EXPECT_THROW(service->Stop(), Service::InvalidControlException);
    EXPECT_THROW(service->Deactivate(), Service::InvalidControlException);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
}

TEST_F(ServiceObjectTest, AStopLeftPendingIsAUsageConflict)
{
    service->Install(1);
    program->stopAnswer = winsim::ServiceProgram::StopAnswer::Pending;
    EXPECT_THROW(service->Deactivate(), BaseObject::UsageConflictException);
    // Also on a later try while it is still pending; once the program has
    // stopped, stopping again is no error.
    EXPECT_THROW(service->Remove(1), BaseObject::UsageConflictException);
    EXPECT_TRUE(machine.services.Exists(kName));
    ASSERT_TRUE(machine.services.CompleteStop(kName));
    service->Stop();
    EXPECT_EQ(RemoveResult::Removed, service->Remove(1));
}

TEST_F(ServiceObjectTest, RemoveStopsFirstAndReportsWhatWasThere)
{
    EXPECT_EQ(RemoveResult::NotInstalled, service->Remove(1));
    service->Install(1);
    EXPECT_EQ(RemoveResult::Removed, service->Remove(1));
    EXPECT_EQ(1u, program->stops);
    EXPECT_FALSE(machine.services.Exists(kName));
    EXPECT_EQ(nullptr, Node(kImage));
}

TEST_F(ServiceObjectTest, UpdateOnlyUpdatesWhatIsInstalled)
{
    EXPECT_EQ(UpdateResult::NotInstalled, service->Update(1));
    EXPECT_FALSE(machine.services.Exists(kName));
    service->Install(0);
    EXPECT_EQ(UpdateResult::Updated, service->Update(1));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State());
    EXPECT_EQ(UpdateResult::AlreadyUpToDate, service->Update(1));
}
