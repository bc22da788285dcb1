// Installs, attaches and detaches that fail or are cut short half-way, and the
// runs that follow them: whatever stopped the installer, the next runs must
// leave the machine as an uninterrupted run would, and a failure must never be
// answered as success. Each through the real entry point.
#include <gtest/gtest.h>

#include <windows.h>

#include <winsim/FaultInjector.h>

#include "LifecycleTestSupport.h"
#include "app/ExitCodes.h"

namespace LifecycleTest {
namespace {

const DWORD kGenFailure = 31;               // ERROR_GEN_FAILURE
const DWORD kNoSystemResources = 1450;  // ERROR_NO_SYSTEM_RESOURCES
// A first install's registry opens up to the one right after the service
// manager created the synchronization driver's registration.
const unsigned int kOpenAfterSyncDriverCreation = 15;

class Interruption : public Fixture {
protected:
    // The last holder uninstalls after an install that was interrupted and
    // completed by the next run: once the machine restarts nothing of the
    // product is left.
    void ExpectUninstallRemovesEverything()
    {
        for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
            EXPECT_EQ(1, DwordValue(ServiceKey(driver) + u"\\LifeTime", u"Auto")) << Narrow(driver);
        }
        const int uninstalled = Run(u"/drv:uninstall");
        EXPECT_TRUE(uninstalled == 0 || uninstalled == ExitCode::RebootNeeded) << uninstalled;
        ExpectNothingLeftAfterTheRestart();
    }

    void ExpectNothingLeftAfterTheRestart()
    {
        machine.Reboot();
        for (const char16_t* name : {kRemovalService, kSyncDriver, kEnvDriver}) {
            EXPECT_FALSE(ServiceExists(name)) << Narrow(name);
            EXPECT_FALSE(HasKey(ServiceKey(name))) << Narrow(name);
        }
        EXPECT_FALSE(machine.files.Exists(RemovalImage()));
        EXPECT_FALSE(machine.files.Exists(DriverFile(kSyncDriver)));
        EXPECT_FALSE(machine.files.Exists(DriverFile(kEnvDriver)));
        EXPECT_FALSE(HasKey(EventSourceKey(u"System", kSyncDriver)));
        EXPECT_FALSE(HasKey(EventSourceKey(u"System", kEnvDriver)));
        EXPECT_FALSE(HasKey(EventSourceKey(u"Application", kRemovalService)));
    }

    // A first install ended at the call, then the next run and the restart
    // it asks for.
    void InterruptFirstInstallAt(const char* function, unsigned int call, winsim::FaultKind kind)
    {
        machine.faults.CrashOnCall(function, call, kind);
        int exitCode = 0;
        ASSERT_FALSE(RunOrCrash(u"/drv:install", &exitCode)) << "the crash point was not reached";
        // The registrations were there when the process ended.
        ASSERT_TRUE(ServiceExists(kSyncDriver));
        const int rerun = Run(u"/drv:install");
        EXPECT_TRUE(rerun == 0 || rerun == ExitCode::RebootNeeded) << rerun;
        machine.Reboot();
        EXPECT_EQ(0, Run(u"/drv:install"));
    }
};

// The third service created is the environment driver's; both others exist.
TEST_F(Interruption, AFirstInstallThatFailsIsCompletedByTheNextRunAndUninstalledForGood)
{
    machine.faults.FailOnCall("CreateServiceW", 3, 1450);
    EXPECT_EQ(1450, Run(u"/drv:install"));
    ASSERT_TRUE(ServiceExists(kSyncDriver));
    EXPECT_FALSE(ServiceExists(kEnvDriver));
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    machine.Reboot();
    EXPECT_EQ(0, Run(u"/drv:install"));
    ExpectUninstallRemovesEverything();
}

TEST_F(Interruption, AFirstInstallKilledHalfWayIsCompletedByTheNextRunAndUninstalledForGood)
{
    InterruptFirstInstallAt("CreateServiceW", 3, winsim::FaultKind::Crash);
    ExpectUninstallRemovesEverything();
}

TEST_F(Interruption, AFirstInstallEndedByAPowerLossIsCompletedAndUninstalledForGood)
{
    InterruptFirstInstallAt("CreateServiceW", 3, winsim::FaultKind::PowerLoss);
    ExpectUninstallRemovesEverything();
}

// Ended right after the service manager created the synchronization
// driver's registration, before the mark that says this installer made it:
// the registration still carries its creation name, so the next run marks
// it and the last holder's uninstall removes the driver.
TEST_F(Interruption, AFirstInstallEndedBeforeTheMarkOfItsRegistrationIsStillOurs)
{
    for (winsim::FaultKind kind : {winsim::FaultKind::Crash, winsim::FaultKind::PowerLoss}) {
        SCOPED_TRACE(kind == winsim::FaultKind::Crash ? "killed" : "power loss");
        machine.faults.CrashOnCall("RegOpenKeyExW", kOpenAfterSyncDriverCreation, kind);
        int exitCode = 0;
        ASSERT_FALSE(RunOrCrash(u"/drv:install", &exitCode)) << "the crash point was not reached";
        ASSERT_TRUE(ServiceExists(kSyncDriver));
        ASSERT_EQ(nullptr, FindValue(ServiceKey(kSyncDriver), u"InstallerCreated")) << "not the window before the mark";
        EXPECT_EQ(std::u16string(kSyncDriver) + u" (being installed)", Config(kSyncDriver).displayName);

        const int rerun = Run(u"/drv:install");
        EXPECT_TRUE(rerun == 0 || rerun == ExitCode::RebootNeeded) << rerun;
        EXPECT_EQ(1, DwordValue(ServiceKey(kSyncDriver), u"InstallerCreated"));
        EXPECT_NE(std::u16string::npos, Config(kSyncDriver).displayName.find(u"Quillmarsh"));
        machine.Reboot();
        EXPECT_EQ(0, Run(u"/drv:install"));
        ExpectUninstallRemovesEverything();
    }
}

// The removal service's run at a boot queues its own image's deletion for the
// boot after. An install before that boot keeps the image and takes the
// queued deletion back, so the restart leaves the service in place.
TEST_F(Interruption, AnInstallTakesBackTheDeletionOfAComponentQueuedBeforeIt)
{
    InstallAndReboot();
    machine.files.SchedulePendingOperation({RemovalImage(), u"", false});
    machine.files.SchedulePendingOperation({DriverFile(kEnvDriver), u"", false});

    EXPECT_EQ(0, Run(u"/drv:install"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
    machine.Reboot();
    EXPECT_TRUE(machine.files.Exists(RemovalImage()));
    EXPECT_TRUE(machine.files.Exists(DriverFile(kEnvDriver)));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState(kEnvDriver));
    EXPECT_EQ(0, Run(u"/drv:install"));
}

// The last holder goes (detach), and at the next boot the removal service
// takes the product away, queuing its own image's deletion; the host's next
// install comes before the restart that would run it. Once the restarts it
// asks for are done, everything is in place and stays so at later boots.
TEST_F(Interruption, AReinstallAfterTheRemovalServicesRunSurvivesTheRestarts)
{
    InstallAndReboot();
    ASSERT_EQ(0, Run(u"/drv:detach"));
    machine.Reboot();
    ASSERT_FALSE(ServiceExists(kEnvDriver));
    int installed = Run(u"/drv:install");
    for (int restarts = 0; installed == ExitCode::RebootNeeded && restarts < 3; ++restarts) {
        machine.Reboot();
        installed = Run(u"/drv:install");
    }
    EXPECT_EQ(0, installed);
    machine.Reboot();
    EXPECT_EQ(0, Run(u"/drv:install"));
    for (const char16_t* name : {kRemovalService, kSyncDriver, kEnvDriver}) {
        EXPECT_TRUE(ServiceExists(name)) << Narrow(name);
    }
    EXPECT_TRUE(machine.files.Exists(RemovalImage()));
    EXPECT_TRUE(machine.files.Exists(DriverFile(kSyncDriver)));
    EXPECT_TRUE(machine.files.Exists(DriverFile(kEnvDriver)));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// A registration someone else made (no record of ours) keeps its driver.
TEST_F(Interruption, ADriverRegisteredByAnotherInstallerIsNeverMarkedAsOurs)
{
    RegisterDriver(kSyncDriver, DriverFile(kSyncDriver));

    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_EQ(0, DwordValue(ServiceKey(kSyncDriver) + u"\\LifeTime", u"Auto"));
    EXPECT_EQ(1, DwordValue(ServiceKey(kEnvDriver) + u"\\LifeTime", u"Auto"));
    machine.Reboot();
    const int uninstalled = Run(u"/drv:uninstall");
    EXPECT_TRUE(uninstalled == ExitCode::PartlyRemoved || uninstalled == ExitCode::PartlyRemovedRebootNeeded)
        << uninstalled;
    machine.Reboot();
    EXPECT_TRUE(ServiceExists(kSyncDriver));
    EXPECT_FALSE(ServiceExists(kEnvDriver));
}

// Cut short between the creation of the removal service and its
// description: the next run sees the registration as not current and
// completes it.
TEST_F(Interruption, TheDescriptionIsWrittenByTheRunAfterAnInterruptedInstall)
{
    machine.faults.CrashOnCall("ChangeServiceConfig2W", 1, winsim::FaultKind::Crash);
    int exitCode = 0;
    ASSERT_FALSE(RunOrCrash(u"/drv:install", &exitCode));
    ASSERT_TRUE(ServiceExists(kRemovalService));
    EXPECT_TRUE(Config(kRemovalService).description.empty());

    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_EQ(0u, Config(kRemovalService).description.find(u"This service automatically uninstalls Quillmarsh"));
}

TEST_F(Interruption, ARegistrationWithAnotherDescriptionIsNotCurrent)
{
    InstallAndReboot();
    const std::u16string description = Config(kRemovalService).description;
    ASSERT_FALSE(description.empty());
    machine.registry.FindKey(ServiceKey(kRemovalService))
        ->SetValue(u"Description", REG_SZ, winsim::UnitBytes(u"other"));
    EXPECT_EQ(0, Run(u"/drv:install"));
    EXPECT_EQ(description, Config(kRemovalService).description);
}

// A holder record the registry will not give up is reported, not answered
// as removed; the next detach removes it.
TEST_F(Interruption, ADetachThatCannotRemoveTheReferenceAnswersAFailure)
{
    InstallAndReboot();
    machine.faults.FailOnCall("RegDeleteKeyW", 1, kNoSystemResources);
    EXPECT_EQ(int(kNoSystemResources), Run(u"/drv:detach"));
    EXPECT_EQ(std::vector<std::u16string>{kUnique}, Holders(kSyncDriver));

    // A deletion answered "not found" while the record stays is no removal.
    machine.faults.FailOnCall("RegDeleteKeyW", 1, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ExitCode::Failure, Run(u"/drv:detach"));
    EXPECT_EQ(std::vector<std::u16string>{kUnique}, Holders(kSyncDriver));

    EXPECT_EQ(0, Run(u"/drv:detach"));
    EXPECT_TRUE(Holders(kSyncDriver).empty());
    EXPECT_TRUE(Holders(kEnvDriver).empty());
}

// An image whose version cannot be read is not an outdated one: nothing is
// queued to replace it, and the failure is reported.
TEST_F(Interruption, AFailedVersionReadOfAnInstalledImageReplacesNothing)
{
    InstallAndReboot();
    machine.faults.FailOnCall("GetFileVersionInfoSizeW", 1, kNoSystemResources);
    EXPECT_EQ(int(kNoSystemResources), Run(u"/drv:install"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
    EXPECT_EQ(0, Run(u"/drv:install"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// A drive type that could not be read is not a removable medium: the holder
// on C: is not recorded as bound to time.
TEST_F(Interruption, AFailedDriveTypeQueryRecordsNoTimeBoundHolder)
{
    InstallAndReboot();
    ASSERT_EQ(0, Run(u"/drv:detach"));
    machine.faults.FailOnCall("GetDriveTypeW", 1, kGenFailure);
    EXPECT_EQ(int(kGenFailure), Run(u"/drv:attach"));
    for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
        EXPECT_NE(1, DwordValue(HolderKey(driver, kUnique), u"Mode")) << Narrow(driver);
    }
    EXPECT_EQ(0, Run(u"/drv:attach"));
    EXPECT_EQ(0, DwordValue(HolderKey(kSyncDriver, kUnique), u"Mode"));
    EXPECT_EQ(m_modulePath, StringValue(HolderKey(kSyncDriver, kUnique), u"File"));
}

// A late-bound function whose lookup failed is not one the system lacks: the
// removal service's description cannot be set, and the install says why
// instead of going on without it.
TEST_F(Interruption, AFailedLookupOfALateBoundFunctionShowsItsOwnError)
{
    machine.faults.FailFromCall("GetProcAddress", 1, kGenFailure);
    EXPECT_EQ(int(kGenFailure), Run(u"/drv:install"));
    machine.faults.Clear();
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_EQ(0u, Config(kRemovalService).description.find(u"This service automatically uninstalls Quillmarsh"));
}

// A lookup or deletion that answers "not found" for a part that is there
// after all must not let a removal answer that everything went: whichever
// part it concerns, the answer is the clean run's and the restart leaves
// nothing of the product.
TEST_F(Interruption, ARemovalThatMissesAPartAsNotFoundStillRemovesIt)
{
    const struct {
        const char* function;
        unsigned int call;
    } misses[] = {
        {"GetFileAttributesW", 1},  // the first component file looked up
        {"GetFileAttributesW", 3},  // the removal program's file
        {"DeleteFileW", 2},         // a driver file's deletion
        {"RegDeleteKeyW", 2},       // an event source
        {"RegOpenKeyExW", 10},      // an uninstall's lookup of an event source
    };
    for (const char16_t* command : {u"/drv:uninstall", u"/drv:remove"}) {
        for (const auto& miss : misses) {
            SCOPED_TRACE(Narrow(command) + ": " + miss.function + " call " + std::to_string(miss.call));
            InstallAndReboot();
            machine.faults.FailOnCall(miss.function, miss.call, ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(ExitCode::RebootNeeded, Run(command));
            EXPECT_TRUE(machine.faults.PendingFaults().empty()) << "the miss was not reached";
            machine.faults.Clear();
            ExpectNothingLeftAfterTheRestart();
        }
    }
}

}  // namespace
}  // namespace LifecycleTest
