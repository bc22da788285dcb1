// Service registrations on the simulated service control manager: the
// existence test and its registry fallback, the up-to-date comparison, and
// installation and removal with their reboot cases.
#include <gtest/gtest.h>

#include <windows.h>

#include "RegistrationTestSupport.h"
#include "drivermanagement/BaseServiceRegistration.h"
#include "support/UnicodeText.h"
#include "system/RegistryKey.h"
#include "system/ServiceControlManager.h"
#include "system/ServiceControlService.h"

using DriverManagement::BaseObject;
using DriverManagement::BaseServiceRegistration;
using DriverManagement::InstallResult;
using DriverManagement::RemoveResult;
using LCommon::System::ServiceControl::Manager;
using LCommon::System::ServiceControl::Service;
using namespace RegistrationTest;
using TestSupport::Text;

namespace {

// What a wanted registration may differ in; the defaults match Register's.
struct Wanted {
    unsigned int type = SERVICE_WIN32_OWN_PROCESS;
    unsigned int start = SERVICE_DEMAND_START;
    unsigned int errorControl = SERVICE_ERROR_NORMAL;
    const char16_t* imagePath = u"C:\\Program Files\\Quillmarsh\\svc.exe";
    const char16_t* group = u"";
    std::vector<std::u16string> dependencies;
    const char16_t* startName = u"";
    const char16_t* displayName = u"Quillmarsh test";
    const char16_t* description = u"Tests the registration";
    const char16_t* password = u"";
};

class ServiceRegistrationTest : public Fixture {
protected:
    // As another installer would have registered kName, with the wanted
    // description (a registration without it is not current).
    void Register(DWORD type, DWORD start, DWORD errorControl, const char16_t* imagePath,
                  const char16_t* group = nullptr, const std::vector<std::u16string>& dependencies = {},
                  const char16_t* startName = nullptr, const char16_t* displayName = nullptr)
    {
        Fixture::Register(type, start, errorControl, imagePath, group, dependencies, startName, displayName);
        SetDescription(Wanted().description);
    }

    void SetDescription(const char16_t* text)
    {
        SERVICE_DESCRIPTIONW description = {const_cast<LPWSTR>(text)};
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenServiceW(manager, kName, SERVICE_CHANGE_CONFIG);
        ASSERT_TRUE(ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description));
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }

    LPtrRef<BaseServiceRegistration> Make(const Wanted& wanted)
    {
        return LPtrRef<BaseServiceRegistration>(new BaseServiceRegistration(
            kName, wanted.displayName, wanted.description, wanted.type, wanted.start, wanted.errorControl,
            wanted.imagePath, wanted.group, Strings(wanted.dependencies), wanted.startName, wanted.password));
    }

    void RegisterProgram(const char16_t* imagePath = Wanted().imagePath)
    {
        Register(SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, imagePath);
    }

    Wanted Driver(const char16_t* imagePath)
    {
        Wanted wanted;
        wanted.type = SERVICE_KERNEL_DRIVER;
        wanted.imagePath = imagePath;
        return wanted;
    }

    unsigned int UpToDateAgainstDriver(const char16_t* registered, const char16_t* wanted)
    {
        Register(SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, registered);
        const unsigned int answer = Make(Driver(wanted))->IsInstalledUpToDate();
        EXPECT_EQ(RemoveResult::Removed, Make(Driver(wanted))->Remove(0));
        return answer;
    }

    LUnicodeString Normalized(unsigned int type, const char16_t* path)
    {
        Wanted wanted;
        wanted.type = type;
        return Make(wanted)->NormalizeImagePath(path);
    }
};

TEST_F(ServiceRegistrationTest, ExistenceFallsBackOnTheRegistryKeyWhereTheManagerDeniesAccess)
{
    LPtrRef<BaseServiceRegistration> registration = Make(Wanted());
    EXPECT_EQ(0u, registration->IsInstalled());
    RegisterProgram();
    EXPECT_EQ(1u, registration->IsInstalled());
    EXPECT_EQ(1u, registration->IsRegistryKeyPresent());

    // A standard user may still ask the service manager.
    machine.facts.isAdministrator = false;
    EXPECT_EQ(1u, registration->IsInstalled());

    // Denied by the manager or by the service: the key answers.
    machine.faults.FailOnCall("OpenSCManagerW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(1u, registration->IsInstalled());
    const unsigned int opened = machine.faults.CallCount("OpenServiceW");
    machine.faults.FailOnCall("OpenServiceW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(1u, registration->IsInstalled());
    EXPECT_EQ(opened + 1, machine.faults.CallCount("OpenServiceW")) << "denied once, not asked again";

    machine.facts.isAdministrator = true;
    ASSERT_EQ(RemoveResult::Removed, registration->Remove(0));
    machine.faults.FailOnCall("OpenServiceW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(0u, registration->IsInstalled());
    EXPECT_EQ(0u, registration->IsRegistryKeyPresent());

    // Any other failure is no answer at all.
    machine.faults.FailOnCall("OpenSCManagerW", 1, RPC_S_SERVER_UNAVAILABLE);
    EXPECT_THROW(registration->IsInstalled(), Manager::Exception);
    EXPECT_TRUE(machine.faults.PendingFaults().empty());
}

TEST_F(ServiceRegistrationTest, TypeStartAndErrorControlMustMatchExactly)
{
    RegisterProgram();
    EXPECT_EQ(1u, Make(Wanted())->IsInstalledUpToDate());

    Wanted otherType;
    otherType.type = SERVICE_WIN32_SHARE_PROCESS;
    Wanted otherStart;
    otherStart.start = SERVICE_AUTO_START;
    Wanted otherErrorControl;
    otherErrorControl.errorControl = SERVICE_ERROR_IGNORE;
    for (const Wanted& wanted : {otherType, otherStart, otherErrorControl}) {
        EXPECT_EQ(0u, Make(wanted)->IsInstalledUpToDate());
        EXPECT_EQ(1u, Make(wanted)->IsInstalled());
    }
    ASSERT_EQ(RemoveResult::Removed, Make(Wanted())->Remove(0));
    EXPECT_EQ(0u, Make(Wanted())->IsInstalledUpToDate()) << "nothing registered";
}

TEST_F(ServiceRegistrationTest, DriverPathsCompareInTheirOneNormalForm)
{
    const char16_t* wanted = u"\\SystemRoot\\System32\\DRIVERS\\x.sys";
    EXPECT_EQ(1u, UpToDateAgainstDriver(u"system32\\drivers\\x.sys", wanted));
    EXPECT_EQ(1u, UpToDateAgainstDriver(u"\\SystemRoot\\system32\\drivers\\X.SYS", wanted));
    EXPECT_EQ(1u, UpToDateAgainstDriver(u"drivers\\x.sys", wanted));
    EXPECT_EQ(1u, UpToDateAgainstDriver(u"x.sys", wanted));
    EXPECT_EQ(0u, UpToDateAgainstDriver(u"\\??\\C:\\x.sys", wanted));
    EXPECT_EQ(0u, UpToDateAgainstDriver(u"system32\\drivers\\y.sys", wanted));
    EXPECT_EQ(0u, UpToDateAgainstDriver(u"C:\\Windows\\system32\\drivers\\x.sys", wanted));

    EXPECT_EQ(u"\\SystemRoot\\system32\\drivers\\x.sys",
              Text(Normalized(SERVICE_KERNEL_DRIVER, u"\\\\system32\\\\DRIVERS\\x.sys")))
        << "empty parts are dropped";
    // Other shapes stay as they are.
    EXPECT_EQ(u"\\SystemRoot\\system32\\drivers\\sub\\x.sys",
              Text(Normalized(SERVICE_KERNEL_DRIVER, u"\\SystemRoot\\system32\\drivers\\sub\\x.sys")));
    EXPECT_EQ(u"system64\\drivers\\x.sys", Text(Normalized(SERVICE_KERNEL_DRIVER, u"system64\\drivers\\x.sys")));
    // A driver's path is never expanded.
    EXPECT_EQ(u"%SystemRoot%\\x.sys", Text(Normalized(SERVICE_KERNEL_DRIVER, u"%SystemRoot%\\x.sys")));
}

TEST_F(ServiceRegistrationTest, ServicePathsExpandEnvironmentReferences)
{
    machine.process.environment.Set(u"QMDIR", u"C:\\Program Files\\Quillmarsh");
    EXPECT_EQ(u"C:\\Program Files\\Quillmarsh\\svc.exe",
              Text(Normalized(SERVICE_WIN32_OWN_PROCESS, u"%QMDIR%\\svc.exe")));
    EXPECT_EQ(u"C:\\a\\b.exe", Text(Normalized(SERVICE_WIN32_OWN_PROCESS, u"C:\\a%NOSUCHVARIABLE%\\b.exe")))
        << "an unknown variable is dropped";
    EXPECT_EQ(u"C:\\100%\\b.exe", Text(Normalized(SERVICE_WIN32_OWN_PROCESS, u"C:\\100%%\\b.exe")));
    EXPECT_EQ(u"C:\\a\\", Text(Normalized(SERVICE_WIN32_OWN_PROCESS, u"C:\\a\\%QMDIR")))
        << "an unterminated reference is dropped";
    EXPECT_EQ(u"x.exe", Text(Normalized(SERVICE_WIN32_OWN_PROCESS, u"x.exe")))
        << "the driver forms are not applied";

    // The registered path expanded as well, and compared without regard to case.
    RegisterProgram(u"%QMDIR%\\SVC.EXE");
    EXPECT_EQ(1u, Make(Wanted())->IsInstalledUpToDate());
    Wanted elsewhere;
    elsewhere.imagePath = u"%QMDIR%\\other.exe";
    EXPECT_EQ(0u, Make(elsewhere)->IsInstalledUpToDate());
}

TEST_F(ServiceRegistrationTest, OnlyWantedFieldsCountAndDependencyOrderMatters)
{
    Register(SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, Wanted().imagePath, u"Base",
             {u"B", u"A"}, u".\\qmuser", u"Old name");
    SetDescription(u"Old description");

    // Display name and password never count; empty fields are not checked;
    // the description does count.
    Wanted loose;
    loose.password = u"secret";
    EXPECT_EQ(0u, Make(loose)->IsInstalledUpToDate()) << "another description";
    loose.description = u"Old description";
    EXPECT_EQ(1u, Make(loose)->IsInstalledUpToDate());

    Wanted full = loose;
    full.group = u"Base";
    full.dependencies = {u"b", u"a"};
    full.startName = u".\\QMUSER";
    EXPECT_EQ(1u, Make(full)->IsInstalledUpToDate()) << "dependencies and account compare without case";

    Wanted group = full;
    group.group = u"base";
    EXPECT_EQ(0u, Make(group)->IsInstalledUpToDate()) << "the group compares exactly";
    Wanted order = full;
    order.dependencies = {u"A", u"B"};
    EXPECT_EQ(0u, Make(order)->IsInstalledUpToDate()) << "the order of dependencies matters";
    Wanted fewer = full;
    fewer.dependencies = {u"B"};
    EXPECT_EQ(0u, Make(fewer)->IsInstalledUpToDate());
    Wanted account = full;
    account.startName = u"LocalSystem";
    EXPECT_EQ(0u, Make(account)->IsInstalledUpToDate());
}

TEST_F(ServiceRegistrationTest, AnUnreadableConfigurationCountsAsCurrentWhenRegistered)
{
    RegisterProgram(u"C:\\elsewhere.exe");
    machine.faults.FailFromCall("OpenSCManagerW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(1u, Make(Wanted())->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::AlreadyUpToDate, Make(Wanted())->Install(1));
    machine.faults.Clear();

    machine.faults.FailOnCall("OpenServiceW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(1u, Make(Wanted())->IsInstalledUpToDate());
    EXPECT_EQ(0u, Make(Wanted())->IsInstalledUpToDate());
}

TEST_F(ServiceRegistrationTest, InstallCreatesTheServiceWithoutAWow64Mark)
{
    // A 32-bit installer on 64-bit Windows: the service manager marks what it creates.
    machine.process.bitness = 32;
    StartLibrary();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE other = CreateServiceW(manager, u"other", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"C:\\o.exe", nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    CloseServiceHandle(other);
    CloseServiceHandle(manager);
    ASSERT_NE(nullptr, machine.registry.FindKey(std::u16string(kServicesKey) + u"other")->FindValue(u"WOW64"));

    Wanted wanted;
    wanted.group = u"Base";
    wanted.dependencies = {u"B", u"A"};
    LPtrRef<BaseServiceRegistration> registration = Make(wanted);
    ASSERT_EQ(InstallResult::Installed, registration->Install(1));
    EXPECT_EQ(nullptr, KeyValue(u"WOW64"));
    winsim::ServiceConfig config = Config();
    EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS), config.type);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), config.start);
    EXPECT_EQ(std::u16string(wanted.imagePath), config.imagePath);
    EXPECT_EQ(u"Base", config.group);
    EXPECT_EQ((std::vector<std::u16string>{u"B", u"A"}), config.dependOnService);
    EXPECT_EQ(u"Quillmarsh test", config.displayName);
    EXPECT_EQ(u"Tests the registration", config.description);
    EXPECT_EQ(1u, registration->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::AlreadyUpToDate, registration->Install(1));
}

TEST_F(ServiceRegistrationTest, AWow64ValueLeftInTheKeyGoesWithTheCreation)
{
    machine.registry.CreateKey(std::u16string(kServicesKey) + kName)
        ->SetValue(u"WOW64", REG_DWORD, std::vector<BYTE>{1, 0, 0, 0});
    ASSERT_NE(nullptr, KeyValue(u"WOW64"));
    EXPECT_EQ(InstallResult::Installed, Make(Wanted())->Install(0));
    EXPECT_EQ(nullptr, KeyValue(u"WOW64"));
}

TEST_F(ServiceRegistrationTest, InstallWithoutDescriptionsStillCreates)
{
    machine.facts.SetFunctionLacking("ChangeServiceConfig2W");
    StartLibrary();
    EXPECT_EQ(InstallResult::Installed, Make(Wanted())->Install(0));
    EXPECT_EQ(std::u16string(), Config().description);
}

TEST_F(ServiceRegistrationTest, InstallOverADifferentRegistrationChangesItOnly)
{
    Register(SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, u"C:\\old.exe", nullptr, {},
             nullptr, u"Old name");
    machine.registry.FindKey(std::u16string(kServicesKey) + kName)
        ->SetValue(u"WOW64", REG_DWORD, std::vector<BYTE>{1, 0, 0, 0});
    Wanted wanted;
    wanted.dependencies = {u"A"};
    LPtrRef<BaseServiceRegistration> registration = Make(wanted);
    ASSERT_EQ(InstallResult::Updated, registration->Install(1));
    winsim::ServiceConfig config = Config();
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), config.start);
    EXPECT_EQ(std::u16string(wanted.imagePath), config.imagePath);
    EXPECT_EQ(u"Quillmarsh test", config.displayName);
    EXPECT_EQ(std::vector<std::u16string>{u"A"}, config.dependOnService);
    // The description is set along; the WOW64 mark is not touched here.
    EXPECT_EQ(u"Tests the registration", config.description);
    EXPECT_NE(nullptr, KeyValue(u"WOW64"));
    EXPECT_EQ(InstallResult::AlreadyUpToDate, registration->Install(1));
}

TEST_F(ServiceRegistrationTest, ARegistrationMarkedForDeleteNeedsARestart)
{
    RegisterProgram(u"C:\\old.exe");
    SC_HANDLE held = MarkForDelete();
    EXPECT_THROW(Make(Wanted())->Install(1), BaseObject::NeedRebootImmediatelyException);
    EXPECT_EQ(RemoveResult::RemovedNeedReboot, Make(Wanted())->Remove(1));
    CloseServiceHandle(held);
    EXPECT_FALSE(HasService());
    EXPECT_EQ(RemoveResult::NotInstalled, Make(Wanted())->Remove(1));
}

TEST_F(ServiceRegistrationTest, AMarkedRegistrationOfTheWantedConfigurationIsNotCurrent)
{
    // Taking it as current would lose the service at the next restart.
    RegisterProgram();
    SC_HANDLE held = MarkForDelete();
    EXPECT_EQ(1u, Make(Wanted())->IsInstalledUpToDate());
    EXPECT_THROW(Make(Wanted())->Install(1), BaseObject::NeedRebootImmediatelyException);
    CloseServiceHandle(held);
    EXPECT_EQ(InstallResult::Installed, Make(Wanted())->Install(1));
}

TEST_F(ServiceRegistrationTest, RemovalDeletesTheRegistration)
{
    RegisterProgram();
    EXPECT_EQ(RemoveResult::Removed, Make(Wanted())->Remove(1));
    EXPECT_FALSE(HasService());
    EXPECT_EQ(RemoveResult::NotInstalled, Make(Wanted())->Remove(1));
}

TEST_F(ServiceRegistrationTest, ServiceManagerRefusalsPropagate)
{
    machine.facts.isAdministrator = false;
    EXPECT_THROW(Make(Wanted())->Install(1), Manager::AccessDeniedException);
    EXPECT_FALSE(HasService());
    machine.facts.isAdministrator = true;

    // Another service already goes by the wanted display name.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    CloseServiceHandle(CreateServiceW(manager, u"other", u"Quillmarsh test", SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      u"C:\\o.exe", nullptr, nullptr, nullptr, nullptr, nullptr));
    CloseServiceHandle(manager);
    EXPECT_THROW(Make(Wanted())->Install(1), Service::DuplicateNameException);

    RegisterProgram();
    machine.facts.isAdministrator = false;
    EXPECT_THROW(Make(Wanted())->Remove(1), Service::AccessDeniedException);
    EXPECT_TRUE(HasService());
}

}  // namespace
