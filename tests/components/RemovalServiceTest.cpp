// The auto-removal service component on the simulated machine: what it
// registers, how it asks the installed service program whether it may go,
// and that the installer never starts or stops it.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <winsim/ScriptedServiceModels.h>

#include "base/SystemErrorException.h"
#include "drivermanagement/gen4/winnt/remservice02/Manager.h"
#include "drivermanagement/gen4/winnt/remservice02/Registration.h"
#include "support/AppTest.h"
#include "support/PeBuilder.h"
#include "support/TestModuleContainer.h"
#include "support/UnicodeText.h"
#include "system/LogSource.h"
#include "system/RegistryKey.h"

namespace {

using DriverManagement::ActivateResult;
using DriverManagement::DeactivateResult;
using DriverManagement::InstallResult;
using DriverManagement::UninstallResult;
using DriverManagement::Gen4::WinNT::RemService02::Manager;
using DriverManagement::Gen4::WinNT::RemService02::Registration;
using LCommon::System::RegistryKey;
using TestSupport::PeBuilder;
using TestSupport::TestModuleContainer;
using TestSupport::Text;

const char16_t kService[] = u"tc4ohrxe";
const char16_t kImage[] = u"C:\\Windows\\system32\\tc4ohrxe.exe";
const char16_t kServiceKey[] = u"System\\CurrentControlSet\\Services\\tc4ohrxe";
const unsigned long long kPayloadTime = 0x01D5A1B2C3D4E5F6ull;

// A console program for x64, as the service program is built.
std::vector<unsigned char> ProgramImage()
{
    PeBuilder builder(PeBuilder::Format::Pe32Plus);
    builder.SetMachine(PeBuilder::MachineAmd64).SetOsVersion(5, 2).SetSubsystem(PeBuilder::SubsystemWindowsCui);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<std::uint8_t>(32, 0xC3)});
    PeBuilder::VersionInfo info;
    info.fileVersion = info.productVersion = TestSupport::PackVersion(2, 9);
    builder.AddVersionResource(info);
    return builder.Bytes();
}

class RemovalServiceTest : public TestSupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        container = TestModuleContainer::Create(ProgramImage(), kPayloadTime);
        container->version = TestSupport::PackVersion(2, 9);
        container->machine = LCommon::System::Manager::MachineX64;
        service = LPtrRef<Manager>(new Manager(kService, u"Quillmarsh", container));
    }

    void TearDown() override
    {
        service = LPtrRef<Manager>();
        container = LPtrRef<TestModuleContainer>();
        AppTest::TearDown();
    }

    // From now on the service program answers the expiry question like this.
    std::shared_ptr<winsim::FixedProgram> AnswerExpiry(DWORD exitCode,
                                                       std::uint64_t milliseconds = 10)
    {
        auto program = std::make_shared<winsim::FixedProgram>(winsim::ProgramExit{exitCode, milliseconds});
        machine.processes.SetProgramModel(u"tc4ohrxe.exe",
                                          [program](const winsim::ProgramStart&) { return program; });
        return program;
    }

    // The service as it runs from a system start, with a model that logs
    // what the service manager asks of it.
    std::shared_ptr<winsim::ScriptedServiceProgram> RunService()
    {
        auto program = std::make_shared<winsim::ScriptedServiceProgram>();
        machine.services.SetServiceProgram(u"tc4ohrxe.exe", winsim::AlwaysProgram(program));
        EXPECT_EQ(machine.services.Start(kService, {}), 0u);
        return program;
    }

    bool ImagePresent() const { return machine.files.Find(kImage) != nullptr; }
    bool ServicePresent() const { return machine.services.Exists(kService); }
    bool EventSourcePresent() const
    {
        return machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\"
                                        u"Application\\tc4ohrxe") != nullptr;
    }

    // The Windows error the call raised; fails the test when none came.
    template <class Call>
    unsigned int WindowsError(Call call)
    {
        try {
            call();
        } catch (const LCommon::System::WindowsErrorException& exception) {
            return exception.GetWindowsError();
        }
        ADD_FAILURE() << "nothing raised";
        return 0;
    }

    LPtrRef<TestModuleContainer> container;
    LPtrRef<Manager> service;
};

TEST_F(RemovalServiceTest, InstallRegistersEverySettingAndStartsNothing)
{
    EXPECT_EQ(service->Install(1), InstallResult::Updated) << "activation answers AlreadyActive";

    winsim::ServiceConfig config;
    ASSERT_TRUE(machine.services.ReadConfig(kService, &config));
    EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config.errorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(config.imagePath, u"%SystemRoot%\\system32\\tc4ohrxe.exe svc");
    EXPECT_EQ(config.group, u"");
    EXPECT_TRUE(config.dependOnService.empty());
    EXPECT_TRUE(config.dependOnGroup.empty());
    EXPECT_EQ(config.objectName, u"LocalSystem");
    EXPECT_EQ(config.displayName, u"Quillmarsh Drivers Auto Removal (tc4ohrxe)");
    EXPECT_EQ(config.description,
              u"This service automatically uninstalls Quillmarsh drivers after Quillmarsh is uninstalled. After the "
              u"drivers are uninstalled, the service uninstalls itself as well. If Quillmarsh is reinstalled, the "
              u"drivers as well as this service will be also reinstalled at the first run of the application. This "
              u"service is not constantly operating and does not use memory. It is launched automatically on "
              u"operating system startup and unloads itself from memory after completing all tasks described above.");

    std::shared_ptr<winsim::FileNode> image = machine.files.Find(kImage);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, ProgramImage());
    EXPECT_EQ(image->lastWriteTime, kPayloadTime);

    LPtrRef<RegistryKey> key = RegistryKey::GetLocalMachine()->Open(kServiceKey, RegistryKey::AccessRead);
    LPtrRef<RegistryKey::Value> typeGuid = key->GetValue(u"TypeGuid");
    EXPECT_EQ(typeGuid->GetType(), static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(Text(typeGuid->GetStringData()), u"{6E0F3B9D-27C8-4A51-B3D4-E85A10C6F972}");

    LCommon::System::Log::Source source(u"Application", kService);
    EXPECT_EQ(source.QueryTypesSupported(), 7u);
    EXPECT_EQ(Text(source.QueryEventMessageFile()), u"%SystemRoot%\\system32\\tc4ohrxe.exe");

    EXPECT_EQ(machine.services.Status(kService).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(Records().processes.empty()) << "nothing asked or started";
    EXPECT_EQ(service->IsInstalledUpToDate(), 1u);
    EXPECT_EQ(service->Install(1), InstallResult::AlreadyUpToDate);
}

TEST_F(RemovalServiceTest, NamesFollowTheServiceAndProduct)
{
    EXPECT_EQ(Text(Registration::DisplayName(u"xq1", u"Acme")), u"Acme Drivers Auto Removal (xq1)");
    EXPECT_EQ(Text(Registration::ImagePath(u"xq1")), u"%SystemRoot%\\system32\\xq1.exe svc");
    const std::u16string description = Text(Registration::Description(u"Acme"));
    std::size_t uses = 0;
    for (std::size_t at = description.find(u"Acme"); at != std::u16string::npos; at = description.find(u"Acme", at + 1)) {
        ++uses;
    }
    EXPECT_EQ(uses, 3u);
    EXPECT_EQ(description.find(u"Quillmarsh"), std::u16string::npos);
}

TEST_F(RemovalServiceTest, ExpiryAsksTheInstalledProgramWithItsQuotedPath)
{
    service->Install(1);
    const std::size_t handles = machine.handles.Count();
    // The stand-in program: no driver holds anything here.
    EXPECT_EQ(service->IsExpired(), 1u);
    ASSERT_EQ(Records().processes.size(), 1u);
    const winsim::ProcessRecord& run = Records().processes.back();
    EXPECT_EQ(run.commandLine, u"\"C:\\Windows\\system32\\tc4ohrxe.exe\" can-remove-now");
    EXPECT_EQ(run.image, kImage);
    EXPECT_EQ(run.creationFlags, 0u);
    EXPECT_EQ(run.currentDirectory, machine.process.currentDirectory);
    EXPECT_EQ(machine.handles.Count(), handles) << "process and thread handles closed";

    EXPECT_EQ(Text(Manager::ExpiryCommandLine(u"C:\\", u"tc4ohrxe.exe")), u"\"C:\\tc4ohrxe.exe\" can-remove-now");
    EXPECT_EQ(Text(Manager::ExpiryCommandLine(u"D:\\Sys", u"a.exe")), u"\"D:\\Sys\\a.exe\" can-remove-now");
}

TEST_F(RemovalServiceTest, ExpiryFollowsTheExitCode)
{
    service->Install(1);
    std::shared_ptr<winsim::FixedProgram> program = AnswerExpiry(0);
    EXPECT_EQ(service->IsExpired(), 1u);
    AnswerExpiry(1);
    EXPECT_EQ(service->IsExpired(), 0u);
    AnswerExpiry(0xC0000005);
    EXPECT_EQ(service->IsExpired(), 0u);
    ASSERT_EQ(program->runs.size(), 1u);
    EXPECT_EQ(program->runs[0].arguments, std::vector<std::u16string>{u"can-remove-now"});
}

TEST_F(RemovalServiceTest, ExpiryWithoutProgramOrFolderAllowsRemoval)
{
    EXPECT_EQ(service->IsExpired(), 1u) << "no image installed";
    EXPECT_TRUE(Records().processes.empty());

    service->Install(1);
    machine.faults.FailOnCall("CreateProcessW", 1, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(service->IsExpired(), 1u);
}

TEST_F(RemovalServiceTest, ExpiryFailuresRaiseTheWindowsError)
{
    service->Install(1);
    auto isExpired = [this] { service->IsExpired(); };
    machine.faults.FailOnCall("CreateProcessW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(WindowsError(isExpired), static_cast<unsigned int>(ERROR_ACCESS_DENIED));

    const std::size_t handles = machine.handles.Count();
    machine.faults.FailOnCall("GetExitCodeProcess", 1, ERROR_INVALID_HANDLE);
    EXPECT_EQ(WindowsError(isExpired), static_cast<unsigned int>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(machine.handles.Count(), handles) << "handles closed on the failing path too";

    // Something that is no program where the service image belongs.
    machine.files.MakeFile(kImage, std::string("not a program"));
    EXPECT_EQ(WindowsError(isExpired), static_cast<unsigned int>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(WindowsError([this] { service->Uninstall(1); }), static_cast<unsigned int>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(WindowsError([this] { service->Purge(1); }), static_cast<unsigned int>(ERROR_BAD_EXE_FORMAT));
    EXPECT_TRUE(ServicePresent()) << "a failed question removes nothing";
    EXPECT_TRUE(EventSourcePresent());
}

TEST_F(RemovalServiceTest, ExpiryThatNeverAnswersKeepsTheService)
{
    service->Install(1);
    AnswerExpiry(0, winsim::ProgramExit::kNever);
    const std::uint64_t start = machine.clock.TickCount();
    EXPECT_EQ(service->Uninstall(1), UninstallResult::StillReferenced);
    EXPECT_GE(machine.clock.TickCount() - start, static_cast<std::uint64_t>(Manager::ExpiryAnswerTimeout));
    EXPECT_TRUE(ImagePresent());
    EXPECT_TRUE(ServicePresent());
}

TEST_F(RemovalServiceTest, UninstallAndPurgeWaitForTheProgramsConsent)
{
    service->Install(1);
    AnswerExpiry(1);
    EXPECT_EQ(service->Uninstall(1), UninstallResult::StillReferenced);
    EXPECT_EQ(service->Purge(1), UninstallResult::StillReferenced);
    EXPECT_TRUE(ImagePresent());
    EXPECT_TRUE(ServicePresent());
    EXPECT_TRUE(EventSourcePresent());
    EXPECT_EQ(service->IsInstalledUpToDate(), 1u) << "every part left as it was";

    AnswerExpiry(0);
    EXPECT_EQ(service->Uninstall(1), UninstallResult::Removed);
    EXPECT_FALSE(ImagePresent());
    EXPECT_FALSE(ServicePresent());
    EXPECT_FALSE(EventSourcePresent());
    EXPECT_EQ(service->IsInstalled(), 0u);

    // Nothing left, and no program left to ask.
    const std::size_t runs = Records().processes.size();
    EXPECT_EQ(service->Uninstall(1), UninstallResult::NotInstalled);
    EXPECT_EQ(service->Purge(1), UninstallResult::NotInstalled);
    EXPECT_EQ(Records().processes.size(), runs);

    service->Install(1);
    AnswerExpiry(0);
    EXPECT_EQ(service->Purge(1), UninstallResult::Removed);
    EXPECT_FALSE(ServicePresent());
}

TEST_F(RemovalServiceTest, NeitherActivationNorRemovalTouchesARunningService)
{
    service->Install(1);
    std::shared_ptr<winsim::ScriptedServiceProgram> program = RunService();
    ASSERT_EQ(machine.services.Status(kService).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

    EXPECT_EQ(service->IsRunning(), 0u);
    EXPECT_EQ(service->IsInstalledUpToDate(), 1u) << "the running instance is not asked about";
    EXPECT_EQ(service->Activate(), ActivateResult::AlreadyActive);
    EXPECT_EQ(service->Deactivate(), DeactivateResult::NotActive);

    AnswerExpiry(0);
    EXPECT_EQ(service->Uninstall(1), UninstallResult::RemovedNeedReboot) << "its image is in use";
    EXPECT_FALSE(ImagePresent()) << "moved aside, to be deleted at the next boot";
    ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
    EXPECT_TRUE(machine.files.IsImageInUse(machine.files.PendingOperations()[0].source));
    EXPECT_EQ(program->stops, 0u);
    EXPECT_TRUE(program->controls.empty());
    EXPECT_EQ(machine.services.Status(kService).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(program->startArguments.size(), 1u) << "started once, by the test";
}

TEST_F(RemovalServiceTest, ActiveStateIsMetWhileAnyPartIsInstalled)
{
    EXPECT_EQ(service->IsActiveMeet(), 0u);
    service->Install(0);
    EXPECT_EQ(service->IsActiveMeet(), 1u);
    ASSERT_TRUE(DeleteFileW(kImage));
    EXPECT_EQ(service->IsActiveMeet(), 1u) << "the registration is still there";
    EXPECT_EQ(service->IsInstalledUpToDate(), 0u);
    EXPECT_EQ(service->Remove(1), DriverManagement::RemoveResult::Removed);
    EXPECT_EQ(service->IsActiveMeet(), 0u);
}

}  // namespace
