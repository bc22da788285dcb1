// How the commands end when the machine or the payload stands in the way:
// platforms the product does not serve, a standard user, a driver that will
// not stop, service-manager errors, safe mode, a 32-bit installer on 64-bit
// Windows, and a payload that lacks an entry or is damaged.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "HostProgramImage.h"
#include "LifecycleTestSupport.h"
#include "app/ExitCodes.h"

namespace LifecycleTest {
namespace {

const char kCaption[] = "Vazeraredu Ravuze Dodarevuz Fatal Error (V5.00.007.000, 19.10.07)";

class LifecycleFailure : public Fixture {
protected:
    // A refused command leaves the machine exactly as it was.
    void ExpectRefusedWithoutTrace(const std::u16string& command, int exitCode)
    {
        const std::string registry = RegistryText();
        EXPECT_EQ(exitCode, Run(command));
        EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
        EXPECT_EQ(registry, RegistryText());
        EXPECT_FALSE(machine.files.Exists(RemovalImage()));
        EXPECT_FALSE(machine.files.Exists(DriverFile(kSyncDriver)));
        EXPECT_FALSE(machine.files.Exists(DriverFile(kEnvDriver)));
    }

    // An outdated environment driver runs from an earlier release's place,
    // so an install must stop it.
    void RunOutdatedEnvironmentDriver()
    {
        PlaceOlderDriver(kEnvDriver, 3, 0, u"C:\\Program Files\\Quillmarsh\\old\\tv8ohrxe.sys");
        ASSERT_EQ(DWORD(ERROR_SUCCESS), machine.services.Start(kEnvDriver, {}));
    }

    // The environment driver is the last member, so the first to be taken
    // down: the others stay as they were, and so does its image.
    void ExpectPendingStopRefuses(const std::u16string& command)
    {
        InstallAndReboot();
        standins.Settings(kEnvDriver)->stopPending = true;
        EXPECT_EQ(ExitCode::UsageConflict, Run(command));
        EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
        EXPECT_EQ(DWORD(SERVICE_STOP_PENDING), ServiceState(kEnvDriver));
        EXPECT_TRUE(machine.files.Exists(DriverFile(kEnvDriver)));
        for (const char16_t* name : {kRemovalService, kSyncDriver, kEnvDriver}) {
            EXPECT_TRUE(ServiceExists(name)) << Narrow(name);
        }
    }

    std::string ReportText() const { return MessageBoxes().empty() ? std::string() : LastMessageBoxText(); }
};

TEST_F(LifecycleFailure, UnsupportedPlatformsAreRefusedBeforeAnythingIsTouched)
{
    machine.facts.architecture = winsim::ProcessorArchitecture::Ia64;
    ExpectRefusedWithoutTrace(u"/drv:install", ExitCode::IncompatibleOs);
}

TEST_F(LifecycleFailure, WindowsNt4IsRefused)
{
    SetSystem(winsim::ProcessorArchitecture::X86, 4, 0, 1381);
    ExpectRefusedWithoutTrace(u"/drv:install", ExitCode::IncompatibleOs);
}

TEST_F(LifecycleFailure, WindowsXpOnX64IsRefused)
{
    SetSystem(winsim::ProcessorArchitecture::X64, 5, 1, 2600);
    ExpectRefusedWithoutTrace(u"/drv:install", ExitCode::IncompatibleOs);
}

TEST_F(LifecycleFailure, AStandardUserIsDeniedWithoutAReport)
{
    machine.facts.isAdministrator = false;
    ExpectRefusedWithoutTrace(u"/drv:install", ExitCode::AccessDenied);
}

TEST_F(LifecycleFailure, AStandardUsersAttachAndDetachGoThroughTheRunningDrivers)
{
    InstallAndReboot();
    machine.facts.isAdministrator = false;
    const std::string registry = RegistryText();
    const std::u16string second = u"C:\\Users\\Public\\Quillmarsh\\qmdrvinst.exe";

    EXPECT_EQ(0, RunAt(second, u"/drv:attach"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
    EXPECT_EQ(registry, RegistryText());
    for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
        SCOPED_TRACE(Narrow(driver));
        ASSERT_NE(nullptr, Loaded(driver));
        ASSERT_EQ(1u, Loaded(driver)->Holders().size());
        const Standins::StandinDriver::Holder& holder = Loaded(driver)->Holders().front();
        EXPECT_EQ(0u, holder.mode);
        EXPECT_FALSE(holder.automatic);
        EXPECT_EQ(kUnique, holder.unique);
        EXPECT_EQ(second, holder.file);
    }

    EXPECT_EQ(0, RunAt(second, u"/drv:detach"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
    EXPECT_TRUE(Loaded(kSyncDriver)->Holders().empty());
    EXPECT_TRUE(Loaded(kEnvDriver)->Holders().empty());
}

TEST_F(LifecycleFailure, AnX86MachineGetsTheX86Images)
{
    SetSystem(winsim::ProcessorArchitecture::X86, 5, 0, 2195);

    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
    EXPECT_TRUE(File(RemovalImage()).contents == PayloadImage(kRemovalService, kPlatformX86));
    EXPECT_TRUE(File(DriverFile(kSyncDriver)).contents == PayloadImage(kSyncDriver, kPlatformX86));
    EXPECT_TRUE(File(DriverFile(kEnvDriver)).contents == PayloadImage(kEnvDriver, kPlatformX86));
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
    machine.Reboot();
    EXPECT_EQ(0, Run(u"/drv:install"));
}

TEST_F(LifecycleFailure, A32BitInstallerOn64BitWindowsWritesTheNativeSystemDirectories)
{
    machine.process.bitness = 32;
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
    // The native directories hold the x64 images; the 32-bit view got nothing.
    EXPECT_TRUE(File(RemovalImage()).contents == PayloadImage(kRemovalService, kPlatformX64));
    EXPECT_TRUE(File(DriverFile(kSyncDriver)).contents == PayloadImage(kSyncDriver, kPlatformX64));
    EXPECT_TRUE(File(DriverFile(kEnvDriver)).contents == PayloadImage(kEnvDriver, kPlatformX64));
    EXPECT_FALSE(machine.files.Exists(machine.facts.windowsDirectory + u"\\SysWOW64\\tc4ohrxe.exe"));
    EXPECT_FALSE(machine.files.Exists(machine.facts.windowsDirectory + u"\\SysWOW64\\drivers\\tv8ohrxe.sys"));
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));

    machine.Reboot();
    machine.process.bitness = 32;
    EXPECT_EQ(0, Run(u"/drv:install"));
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:uninstall"));
    machine.Reboot();
    EXPECT_FALSE(machine.files.Exists(DriverFile(kEnvDriver)));
    EXPECT_FALSE(machine.files.Exists(DriverFile(kSyncDriver)));
    EXPECT_FALSE(machine.files.Exists(RemovalImage()));
}

TEST_F(LifecycleFailure, SafeModeRefusalsOfTheMainDevicesDoNotConcernTheCommands)
{
    // No command opens a driver's main device: the state query and the
    // presence probe use the control device, which answers in safe mode too.
    standins.Settings(kSyncDriver)->openRefusal = 0xE0000004;
    standins.Settings(kEnvDriver)->openRefusal = 0xE0000004;
    InstallAndReboot();
    EXPECT_EQ(0, Run(u"/drv:install"));
    EXPECT_EQ(0, Run(u"/drv:detach"));
    EXPECT_EQ(0, Run(u"/drv:attach"));
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:uninstall"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
}

TEST_F(LifecycleFailure, AStopLeftPendingEndsAnInstallWithMinus204)
{
    RunOutdatedEnvironmentDriver();
    standins.Settings(kEnvDriver)->stopPending = true;
    EXPECT_EQ(ExitCode::UsageConflict, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
    EXPECT_EQ(DWORD(SERVICE_STOP_PENDING), ServiceState(kEnvDriver));
}

TEST_F(LifecycleFailure, AStopLeftPendingEndsAnUninstallWithMinus204)
{
    ExpectPendingStopRefuses(u"/drv:uninstall");
}

TEST_F(LifecycleFailure, AStopLeftPendingEndsARemoveWithMinus204)
{
    ExpectPendingStopRefuses(u"/drv:remove");
}

TEST_F(LifecycleFailure, AttachAndDetachStopNothingSoAPendingStopDoesNotConcernThem)
{
    InstallAndReboot();
    standins.Settings(kEnvDriver)->stopPending = true;
    EXPECT_EQ(0, Run(u"/drv:detach"));
    EXPECT_EQ(0, Run(u"/drv:attach"));
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
}

TEST_F(LifecycleFailure, Error1084WhileStartingADriverEndsAnInstallWithMinus205)
{
    machine.faults.FailOnCall("StartServiceW", 1, ERROR_NOT_SAFEBOOT_SERVICE);
    EXPECT_EQ(ExitCode::NotSafeBootService, Run(u"/drv:install"));
    EXPECT_TRUE(machine.faults.PendingFaults().empty());
    EXPECT_TRUE(MessageBoxes().empty()) << ReportText();
}

TEST_F(LifecycleFailure, Error1084WhileStoppingADriverIsReportedByAnUninstall)
{
    InstallAndReboot();
    machine.faults.FailOnCall("ControlService", 1, ERROR_NOT_SAFEBOOT_SERVICE);
    EXPECT_EQ(1084, Run(u"/drv:uninstall"));
    EXPECT_TRUE(machine.faults.PendingFaults().empty());
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(kCaption, Narrow(MessageBoxes().back().caption));
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING), MessageBoxes().back().flags);
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("\nError Code: 1084\n")) << LastMessageBoxText();
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("Type: class LCommon::System::")) << LastMessageBoxText();
    // The driver the failure concerned is still there.
    EXPECT_TRUE(ServiceExists(kEnvDriver));
}

TEST_F(LifecycleFailure, APayloadWithoutAnEntryIsReportedAndKeepsWhatWasInstalledBefore)
{
    std::vector<PayloadEntry> entries = BuildPayload();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const PayloadEntry& entry) {
                                     return entry.name == kEnvDriver && entry.platform == kPlatformX64;
                                 }),
                  entries.end());
    ReplaceProgramFile(ProgramImageWith(entries));

    EXPECT_EQ(ExitCode::Failure, Run(u"/drv:install"));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(kCaption, Narrow(MessageBoxes().back().caption));
    EXPECT_NE(std::string::npos,
              LastMessageBoxText().find("Type: class DriverManagement::BaseBinaryContainer::BinaryNotFoundException\n"
                                        "Location: class LBuffer __cdecl DriverManagement::ProjectSpecific::"
                                        "BinaryContainer::ExtractByName(class LUnicodeString)\nLine: 88"))
        << LastMessageBoxText();
    // The members before the environment driver were installed.
    EXPECT_TRUE(machine.files.Exists(RemovalImage()));
    EXPECT_TRUE(machine.files.Exists(DriverFile(kSyncDriver)));
    EXPECT_FALSE(machine.files.Exists(DriverFile(kEnvDriver)));

    // A complete payload completes the installation.
    ReplaceProgramFile(Standins::HostProgramImage());
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
}

TEST_F(LifecycleFailure, APayloadEntryWithoutABodyIsReported)
{
    std::vector<PayloadEntry> entries = BuildPayload();
    for (PayloadEntry& entry : entries) {
        if (entry.name == kRemovalService) entry.image.clear();
    }
    ReplaceProgramFile(ProgramImageWith(entries));

    EXPECT_EQ(ExitCode::Failure, Run(u"/drv:install"));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_NE(std::string::npos,
              LastMessageBoxText().find("Type: class DriverManagement::BaseBinaryContainer::InvalidBinaryException\n"
                                        "Location: class LBuffer __cdecl DriverManagement::ProjectSpecific::"
                                        "FileContainer::GetBody(void)\nLine: 101"))
        << LastMessageBoxText();
    EXPECT_FALSE(machine.files.Exists(RemovalImage()));
}

TEST_F(LifecycleFailure, ADamagedPayloadEndsAnInstallWithoutAReport)
{
    ReplaceProgramFile(DamagedProgramImage());
    ExpectRefusedWithoutTrace(u"/drv:install", ExitCode::Failure);
}

}  // namespace
}  // namespace LifecycleTest
