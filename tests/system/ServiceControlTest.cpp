// ServiceControl on a simulated machine: each exception class chosen by its
// Windows error, the configuration query and its buffer growth, changes,
// descriptions, and the handles the objects own.
#include <windows.h>

#include <string>

#include <winsim/ScriptedServiceModels.h>
#include <winsim/TestDriverModel.h>

#include "support/AppTest.h"
#include "system/FileErrorCode.h"
#include "system/RaisedException.h"
#include "system/ServiceControlConfig.h"
#include "system/ServiceControlService.h"
#include "system/ServiceControlStatus.h"
#include "system/SystemFronts.h"

namespace {

using LCommon::System::ServiceControl::Manager;
using LCommon::System::ServiceControl::Service;

class ServiceControlTest : public TestSupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        driver = std::make_shared<winsim::ScriptedKernelDriver>();
        device = std::make_shared<winsim::TestDriverModel>();
        driver->devices.push_back({u"QmEnv", u"\\Device\\QmEnv", device});
        machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qmenv.sys", "MZ");
        machine.services.SetDriverModel(u"qmenv.sys", winsim::AlwaysDriver(driver));
    }

    LPtrRef<Manager> Connect(Manager::AccessType access = Manager::AccessConnect)
    {
        return Manager::OpenLocalManager(access);
    }

    LPtrRef<Service> CreateDriver(const char16_t* name, const char16_t* displayName = u"",
                                  LUnicodeStringArray dependencies = LUnicodeStringArray())
    {
        return Service::Create(Connect(Manager::AccessCreateService), name, displayName, Service::AccessAll,
                               Service::KernelDriver, Service::DemandStart, Service::ErrorNormal,
                               u"system32\\drivers\\qmenv.sys", u"", nullptr, dependencies, u"", u"");
    }

    LPtrRef<Service> Open(const char16_t* name, Service::AccessType access = Service::AccessAll)
    {
        return Service::Open(Connect(), name, access);
    }

    std::shared_ptr<winsim::ScriptedKernelDriver> driver;
    std::shared_ptr<winsim::TestDriverModel> device;
};

TEST_F(ServiceControlTest, EachErrorSelectsItsExceptionClass)
{
    CreateDriver(u"QmEnv", u"Quillmarsh environment");
    unsigned int code = 0;

    EXPECT_EQ(RaisedClass([&] { CreateDriver(u"qmenv"); }, &code), ClassName(typeid(Service::AlreadyExistException)));
    EXPECT_EQ(code, 1073u);
    // The family and every Windows failure catch it as well.
    EXPECT_EQ(ErrorCodeOf<Service::Exception>([&] { CreateDriver(u"QmEnv"); }), 1073u);
    EXPECT_EQ(RaisedClass([&] { CreateDriver(u"Other", u"QUILLMARSH ENVIRONMENT"); }, &code),
              ClassName(typeid(Service::DuplicateNameException)));
    EXPECT_EQ(code, 1078u);
    LUnicodeStringArray selfDependency;
    selfDependency.Add(u"Looped");
    EXPECT_EQ(RaisedClass([&] { CreateDriver(u"Looped", u"", selfDependency); }, &code),
              ClassName(typeid(Service::CircularDependencyException)));
    EXPECT_EQ(code, 1059u);
    EXPECT_EQ(RaisedClass([&] { Open(u"Missing"); }, &code), ClassName(typeid(Service::NotFoundException)));
    EXPECT_EQ(code, 1060u);

    LPtrRef<Service> service = Open(u"QmEnv");
    EXPECT_EQ(RaisedClass([&] { service->Stop(); }, &code), ClassName(typeid(Service::NotRunningException)));
    EXPECT_EQ(code, 1062u);
    service->Start();
    EXPECT_EQ(RaisedClass([&] { service->Start(); }, &code), ClassName(typeid(Service::AlreadyRunningException)));
    EXPECT_EQ(code, 1056u);
    EXPECT_EQ(RaisedClass([&] { service->Control(Service::ControlPause); }, &code),
              ClassName(typeid(Service::InvalidControlException)));
    EXPECT_EQ(code, 1052u);
    EXPECT_EQ(service->Stop()->GetCurrentState(), static_cast<uint32_t>(Service::Status::Stopped));

    machine.faults.FailOnCall("StartServiceW", 1, ERROR_SERVICE_DATABASE_LOCKED);
    EXPECT_EQ(RaisedClass([&] { service->Start(); }, &code), ClassName(typeid(Service::DatabaseLockedException)));
    EXPECT_EQ(code, 1055u);

    service->Delete();
    EXPECT_EQ(RaisedClass([&] { service->Delete(); }, &code), ClassName(typeid(Service::MarkedForDeleteException)));
    EXPECT_EQ(code, 1072u);
    EXPECT_EQ(RaisedClass([&] { service->Start(); }, &code), ClassName(typeid(Service::MarkedForDeleteException)));
    EXPECT_EQ(RaisedClass([&] { service->Control(Service::ControlInterrogate); }, &code),
              ClassName(typeid(Service::NotRunningException)));
    EXPECT_EQ(RaisedClass([&] { service->Control(static_cast<Service::ControlType>(200)); }, &code),
              ClassName(typeid(Service::MarkedForDeleteException)));
    EXPECT_EQ(RaisedClass([&] { service->ChangeConfig(u"", Service::KernelDriver, Service::Disabled,
                                                      Service::ErrorNormal, u"", u"", nullptr, LUnicodeStringArray(),
                                                      u"", u""); },
                     &code),
              ClassName(typeid(Service::MarkedForDeleteException)));
}

TEST_F(ServiceControlTest, AnErrorAnOperationDoesNotTellApartIsThePlainFamilyException)
{
    CreateDriver(u"QmEnv");
    unsigned int code = 0;
    // Opening never reports "marked for delete" on its own terms.
    machine.faults.FailOnCall("OpenServiceW", 1, ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(RaisedClass([&] { Open(u"QmEnv"); }, &code), ClassName(typeid(Service::Exception)));
    EXPECT_EQ(code, 1072u);
    machine.faults.FailOnCall("StartServiceW", 1, ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(RaisedClass([&] { Open(u"QmEnv")->Start(); }, &code), ClassName(typeid(Service::Exception)));
    EXPECT_EQ(code, 1060u);
    // A missing image is a plain failure of the start, with the system's code.
    machine.files.Find(u"C:\\Windows\\system32\\drivers\\qmenv.sys")->name = u"moved.sys";
    EXPECT_EQ(RaisedClass([&] { Open(u"QmEnv")->Start(); }, &code), ClassName(typeid(Service::Exception)));
    EXPECT_EQ(code, 2u);
}

TEST_F(ServiceControlTest, AccessDeniedForAStandardUser)
{
    CreateDriver(u"QmEnv");
    StopLibrary();
    machine.facts.isAdministrator = false;
    StartLibrary();
    unsigned int code = 0;
    EXPECT_EQ(RaisedClass([&] { Connect(Manager::AccessCreateService); }, &code),
              ClassName(typeid(Manager::AccessDeniedException)));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(RaisedClass([&] { Open(u"QmEnv", Service::AccessStart); }, &code),
              ClassName(typeid(Service::AccessDeniedException)));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(RaisedClass([&] { Open(u"QmEnv", Service::AccessDelete); }, &code),
              ClassName(typeid(Service::AccessDeniedException)));
    // The existence test and queries remain.
    EXPECT_EQ(Open(u"QmEnv", Service::AccessUserDefinedControl).IsNull(), false);
    EXPECT_EQ(Open(u"QmEnv", Service::AccessQueryConfig)->QueryConfig()->GetType(), 1u);

    // Without the right on the handle the call itself is refused.
    machine.facts.isAdministrator = true;
    LPtrRef<Service> reader = Open(u"QmEnv", Service::AccessQueryConfig);
    EXPECT_EQ(RaisedClass([&] { reader->Delete(); }, &code), ClassName(typeid(Service::AccessDeniedException)));
    EXPECT_EQ(RaisedClass([&] { reader->ChangeDescription(u"text"); }, &code),
              ClassName(typeid(Service::AccessDeniedException)));
}

TEST_F(ServiceControlTest, WithoutWideFunctionsEveryCallFailsWithCode120)
{
    CreateDriver(u"QmEnv");
    LPtrRef<Service> service = Open(u"QmEnv");
    // As library start-up leaves it on a system outside the NT family.
    LCommon::System::SetWideFunctionsAvailable(false);
    unsigned int code = 0;
    EXPECT_EQ(RaisedClass([&] { Connect(); }, &code), ClassName(typeid(Manager::Exception)));
    EXPECT_EQ(code, 120u);
    EXPECT_EQ(RaisedClass([&] { service->Start(); }, &code), ClassName(typeid(Service::Exception)));
    EXPECT_EQ(code, 120u);
    EXPECT_EQ(RaisedClass([&] { service->QueryConfig(); }, &code), ClassName(typeid(Service::Exception)));
    EXPECT_EQ(RaisedClass([&] { service->ChangeDescription(u"text"); }, &code),
              ClassName(typeid(Service::NotSupportedException)));
    EXPECT_EQ(code, 120u);
    LCommon::System::SetWideFunctionsAvailable(true);
}

TEST_F(ServiceControlTest, ChangeDescriptionOnASystemWithoutTheFunction)
{
    CreateDriver(u"QmEnv");
    LPtrRef<Service> service = Open(u"QmEnv");
    service->ChangeDescription(u"Quillmarsh environment driver");
    winsim::ServiceConfig config;
    ASSERT_TRUE(machine.services.ReadConfig(u"QmEnv", &config));
    EXPECT_EQ(config.description, u"Quillmarsh environment driver");

    StopLibrary();
    machine.facts.SetFunctionLacking("ChangeServiceConfig2W");
    StartLibrary();
    unsigned int code = 0;
    EXPECT_EQ(RaisedClass([&] { service->ChangeDescription(u"other"); }, &code),
              ClassName(typeid(Service::NotSupportedException)));
    EXPECT_EQ(code, 120u);
}

TEST_F(ServiceControlTest, QueryConfigGrowsFrom128BytesToWhatTheSystemAsks)
{
    LUnicodeStringArray dependencies;
    dependencies.Add(u"FirstDependencyWithAFairlyLongName");
    dependencies.Add(u"+SomeLoadOrderGroupDependency");
    LPtrRef<Service> created = Service::Create(
        Connect(Manager::AccessCreateService), u"QmAuto", u"Quillmarsh automatic removal service of drivers",
        Service::AccessAll, Service::Win32OwnProcess, Service::AutoStart, Service::ErrorSevere,
        u"%SystemRoot%\\system32\\qmauto.exe svc --with --a --rather --long --command --line", u"QmGroup", nullptr,
        dependencies, u"", u"");

    const unsigned int before = machine.faults.CallCount("QueryServiceConfigW");
    LPtrRef<Service::Config> config = created->QueryConfig();
    EXPECT_EQ(machine.faults.CallCount("QueryServiceConfigW") - before, 2u);
    EXPECT_EQ(config->GetType(), 0x10u);
    EXPECT_EQ(config->GetStartType(), 2u);
    EXPECT_EQ(config->GetErrorControl(), 2u);
    EXPECT_TRUE(config->GetBinaryPathName() ==
                u"%SystemRoot%\\system32\\qmauto.exe svc --with --a --rather --long --command --line");
    EXPECT_TRUE(config->GetLoadOrderGroup() == u"QmGroup");
    EXPECT_EQ(config->GetTagId(), 0u);
    ASSERT_EQ(config->GetDependencies().Length(), 2u);
    EXPECT_TRUE(config->GetDependencies()[0] == u"FirstDependencyWithAFairlyLongName");
    EXPECT_TRUE(config->GetDependencies()[1] == u"+SomeLoadOrderGroupDependency");
    EXPECT_TRUE(config->GetServiceStartName() == u"LocalSystem");
    EXPECT_TRUE(config->GetDisplayName() == u"Quillmarsh automatic removal service of drivers");

    // A small configuration fits at once, and no dependencies is an empty list.
    Service::Create(Connect(Manager::AccessCreateService), u"A", u"", Service::AccessAll, Service::KernelDriver,
                    Service::DemandStart, Service::ErrorNormal, u"a.sys", u"", nullptr, LUnicodeStringArray(), u"",
                    u"");
    const unsigned int small = machine.faults.CallCount("QueryServiceConfigW");
    config = Open(u"A", Service::AccessQueryConfig)->QueryConfig();
    EXPECT_EQ(machine.faults.CallCount("QueryServiceConfigW") - small, 1u);
    EXPECT_EQ(config->GetDependencies().Length(), 0u);
    EXPECT_TRUE(config->GetServiceStartName() == u"");
    EXPECT_TRUE(config->GetDisplayName() == u"A");
    EXPECT_TRUE(config->GetLoadOrderGroup() == u"");

    CreateDriver(u"QmEnv");

    unsigned int code = 0;
    EXPECT_EQ(RaisedClass([&] { Open(u"QmEnv", Service::AccessStart)->QueryConfig(); }, &code),
              ClassName(typeid(Service::AccessDeniedException)));
}

TEST_F(ServiceControlTest, ChangeConfigPassesEveryFieldAndEmptyTextsKeepTheirValues)
{
    LUnicodeStringArray dependencies;
    dependencies.Add(u"Base");
    CreateDriver(u"QmEnv", u"Old name", dependencies);
    LPtrRef<Service> service = Open(u"QmEnv", Service::AccessChangeConfig);
    unsigned int tag = 0;
    service->ChangeConfig(u"New name", Service::KernelDriver, Service::SystemStart, Service::ErrorCritical,
                          u"\\SystemRoot\\system32\\drivers\\qmenv.sys", u"QmGroup", &tag, LUnicodeStringArray(), u"",
                          u"");
    winsim::ServiceConfig config;
    ASSERT_TRUE(machine.services.ReadConfig(u"QmEnv", &config));
    EXPECT_EQ(config.displayName, u"New name");
    EXPECT_EQ(config.start, 1u);
    EXPECT_EQ(config.errorControl, 3u);
    EXPECT_EQ(config.imagePath, u"\\SystemRoot\\system32\\drivers\\qmenv.sys");
    EXPECT_EQ(config.group, u"QmGroup");
    EXPECT_EQ(tag, 1u);
    EXPECT_EQ(config.tag, 1u);
    // An empty array and empty texts are passed as null: nothing changes there.
    EXPECT_EQ(config.dependOnService, std::vector<std::u16string>{u"Base"});

    CreateDriver(u"Taken");
    unsigned int code = 0;
    EXPECT_EQ(RaisedClass([&] { service->ChangeConfig(u"taken", Service::KernelDriver, Service::SystemStart,
                                                      Service::ErrorNormal, u"", u"", nullptr, LUnicodeStringArray(),
                                                      u"", u""); },
                     &code),
              ClassName(typeid(Service::DuplicateNameException)));
    LUnicodeStringArray loop;
    loop.Add(u"Taken");
    winsim::ServiceConfig taken;
    ASSERT_TRUE(machine.services.ReadConfig(u"Taken", &taken));
    taken.dependOnService = {u"QmEnv"};
    ASSERT_EQ(machine.services.Change(taken, false, nullptr), 0u);
    EXPECT_EQ(RaisedClass([&] { service->ChangeConfig(u"", Service::KernelDriver, Service::SystemStart,
                                                      Service::ErrorNormal, u"", u"", nullptr, loop, u"", u""); },
                     &code),
              ClassName(typeid(Service::CircularDependencyException)));
}

TEST_F(ServiceControlTest, StopOfADriverWithOpenDevicesStaysPending)
{
    LPtrRef<Service> service = CreateDriver(u"QmEnv");
    service->Start();
    HANDLE handle = CreateFileW(u"\\\\.\\QmEnv", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    LPtrRef<Service::Status> status = service->Stop();
    EXPECT_EQ(status->GetCurrentState(), static_cast<uint32_t>(Service::Status::StopPending));
    EXPECT_EQ(status->GetServiceType(), 1u);
    // The last handle closed: the driver unloaded.
    CloseHandle(handle);
    unsigned int code = 0;
    EXPECT_EQ(RaisedClass([&] { service->Control(Service::ControlInterrogate); }, &code),
              ClassName(typeid(Service::NotRunningException)));
    EXPECT_EQ(machine.devices.Find(u"QmEnv"), nullptr);
}

TEST_F(ServiceControlTest, ObjectsCloseTheirHandlesAndAServiceKeepsItsManager)
{
    {
        LPtrRef<Service> service = CreateDriver(u"QmEnv");
        EXPECT_EQ(machine.services.OpenHandleCount(), 2u);  // the manager it was created on, and itself
        service->Delete();
        EXPECT_TRUE(machine.services.Exists(u"QmEnv"));
    }
    EXPECT_EQ(machine.services.OpenHandleCount(), 0u);
    EXPECT_FALSE(machine.services.Exists(u"QmEnv"));
}

}  // namespace
