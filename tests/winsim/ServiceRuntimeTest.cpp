// Services at run time: drivers loading their images and creating devices,
// stops that wait, service programs, dependencies, controls, deletion
// lifetimes and the start order of a boot.
#include "winsim/ServiceTestSupport.h"

namespace {

const DWORD kSpecificExit = 1066;  // ERROR_SERVICE_SPECIFIC_ERROR

std::string TestSupportAscii(const char16_t* text)
{
    std::string ascii;
    for (; text && *text; ++text) {
        ascii.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return ascii;
}

class ServiceRuntimeTest : public ServiceTest {
protected:
    void SetUp() override
    {
        manager = Manager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override { CloseServiceHandle(manager); }

    HANDLE OpenDevice(const char16_t* path)
    {
        return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    DWORD StopWith(SC_HANDLE service, SERVICE_STATUS* status)
    {
        return ControlService(service, SERVICE_CONTROL_STOP, status) ? kNoError : GetLastError();
    }

    DWORD StartError(SC_HANDLE service) { return StartServiceW(service, 0, nullptr) ? kNoError : GetLastError(); }

    SC_HANDLE manager = nullptr;
};

TEST_F(ServiceRuntimeTest, AStartedDriverLoadsItsImageAndCreatesItsDevices)
{
    auto driver = DriverImage(u"qmsync.sys", u"QmSync");
    SC_HANDLE service = CreateDriver(manager, u"QmSync", u"system32\\drivers\\qmsync.sys");
    EXPECT_EQ(CreateFileW(u"\\\\.\\QmSync", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    ASSERT_EQ(StartError(service), kNoError);
    EXPECT_EQ(driver->starts, 1u);
    EXPECT_EQ(State(u"QmSync"), static_cast<DWORD>(SERVICE_RUNNING));
    // Before Windows 10 a loaded driver runs from the paging file.
    EXPECT_FALSE(machine.files.IsImageInUse(u"C:\\Windows\\system32\\drivers\\qmsync.sys"));
    HANDLE device = OpenDevice(u"\\\\.\\QmSync");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    BYTE reply[4] = {};
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(device, 0x222000, nullptr, 0, reply, sizeof(reply), &returned, nullptr));
    EXPECT_EQ(returned, 4u);
    CloseHandle(device);
    EXPECT_EQ(StartError(service), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

    SERVICE_STATUS status = {};
    ASSERT_EQ(StopWith(service, &status), kNoError);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(machine.devices.Find(u"QmSync"), nullptr);
    EXPECT_FALSE(machine.files.IsImageInUse(u"C:\\Windows\\system32\\drivers\\qmsync.sys"));
    EXPECT_EQ(StopWith(service, &status), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    CloseServiceHandle(service);
}

TEST_F(ServiceRuntimeTest, DriverImagePathsFollowTheKernelsRules)
{
    DriverImage(u"rel.sys");
    machine.files.MakeFile(u"C:\\Drivers\\abs.sys", "MZ");
    struct Case {
        const char16_t* name;
        const char16_t* imagePath;
        DWORD error;
    } cases[] = {
        {u"Relative", u"system32\\drivers\\rel.sys", kNoError},
        {u"SystemRoot", u"\\SystemRoot\\System32\\DRIVERS\\rel.sys", kNoError},
        {u"Prefixed", u"\\??\\C:\\Drivers\\abs.sys", kNoError},
        {u"Absolute", u"C:\\Drivers\\abs.sys", kNoError},
        {u"rel", nullptr, kNoError},  // system32\drivers\<name>.sys
        {u"Missing", u"system32\\drivers\\missing.sys", ERROR_FILE_NOT_FOUND},
        {u"NoFolder", u"\\??\\C:\\Nowhere\\abs.sys", ERROR_PATH_NOT_FOUND},
        {u"Expanded", u"%SystemRoot%\\system32\\drivers\\rel.sys", ERROR_PATH_NOT_FOUND},
        {u"NtDevice", u"\\Device\\HarddiskVolume1\\Drivers\\abs.sys", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SC_HANDLE service = CreateDriver(manager, c.name, c.imagePath);
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(StartError(service), c.error) << TestSupportAscii(c.name);
        SERVICE_STATUS status = {};
        if (c.error == kNoError) {
            // One image loads once; stop it for the next form of its path.
            EXPECT_EQ(StopWith(service, &status), kNoError);
        } else {
            EXPECT_EQ(machine.services.Status(c.name).dwWin32ExitCode, c.error);
        }
        CloseServiceHandle(service);
    }
    SC_HANDLE first = CreateDriver(manager, u"First", u"system32\\drivers\\rel.sys");
    SC_HANDLE second = CreateDriver(manager, u"Second", u"\\SystemRoot\\system32\\drivers\\rel.sys");
    EXPECT_EQ(StartError(first), kNoError);
    EXPECT_EQ(StartError(second), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    CloseServiceHandle(second);
    CloseServiceHandle(first);
}

TEST_F(ServiceRuntimeTest, AFailedDriverEntryOrATakenDeviceNameLeavesNothingLoaded)
{
    auto driver = DriverImage(u"fail.sys", u"FailDevice");
    driver->startError = 0xC0000001u;
    SC_HANDLE service = CreateDriver(manager, u"Fail", u"system32\\drivers\\fail.sys");
    EXPECT_EQ(StartError(service), 0xC0000001u);
    EXPECT_EQ(State(u"Fail"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(machine.files.IsImageInUse(u"C:\\Windows\\system32\\drivers\\fail.sys"));

    driver->startError = 0;
    auto other = std::make_shared<winsim::TestDriverModel>();
    driver->devices.push_back({u"Taken", u"\\Device\\Taken", other});
    machine.devices.CreateDevice(u"TAKEN", u"\\Device\\Other", other);
    EXPECT_EQ(StartError(service), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(machine.devices.Find(u"FailDevice"), nullptr);
    EXPECT_EQ(State(u"Fail"), static_cast<DWORD>(SERVICE_STOPPED));
    CloseServiceHandle(service);
}

TEST_F(ServiceRuntimeTest, AStopWaitsForOpenDevicesOrForTheDriversModel)
{
    auto driver = DriverImage(u"held.sys", u"Held");
    SC_HANDLE service = CreateDriver(manager, u"Held", u"system32\\drivers\\held.sys");
    ASSERT_EQ(StartError(service), kNoError);

    // An open handle keeps the driver: the stop stays pending until it closes.
    HANDLE device = OpenDevice(u"\\\\.\\Held");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    SERVICE_STATUS status = {};
    ASSERT_EQ(StopWith(service, &status), kNoError);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_EQ(StopWith(service, &status), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_EQ(StartError(service), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    EXPECT_NE(machine.devices.Find(u"Held"), nullptr);
    CloseHandle(device);
    EXPECT_EQ(State(u"Held"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(machine.devices.Find(u"Held"), nullptr);

    // The model can hold the stop itself until the machine completes it.
    driver->stopAnswer = winsim::KernelDriver::StopAnswer::Pending;
    ASSERT_EQ(StartError(service), kNoError);
    ASSERT_EQ(StopWith(service, &status), kNoError);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_TRUE(machine.services.CompleteStop(u"held"));
    EXPECT_EQ(State(u"Held"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(machine.services.CompleteStop(u"Held"));

    // A driver without an unload routine does not take the stop control.
    driver->canUnload = false;
    ASSERT_EQ(StartError(service), kNoError);
    SERVICE_STATUS query = {};
    ASSERT_TRUE(QueryServiceStatus(service, &query));
    EXPECT_EQ(query.dwControlsAccepted, 0u);
    EXPECT_EQ(StopWith(service, &status), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    CloseServiceHandle(service);
}

TEST_F(ServiceRuntimeTest, ControlsADriverDoesNotHandle)
{
    DriverImage(u"ctl.sys");
    SC_HANDLE service = CreateDriver(manager, u"Ctl", u"system32\\drivers\\ctl.sys");
    ASSERT_EQ(StartError(service), kNoError);
    SERVICE_STATUS status = {};
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_FALSE(ControlService(service, 200, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_FALSE(ControlService(service, 50, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
    CloseServiceHandle(service);

    // The database lock only ever comes from an injected fault.
    service = OpenServiceW(manager, u"Ctl", SERVICE_START);
    machine.faults.FailOnCall("StartServiceW", 1, ERROR_SERVICE_DATABASE_LOCKED);
    EXPECT_EQ(StartError(service), static_cast<DWORD>(ERROR_SERVICE_DATABASE_LOCKED));
    CloseServiceHandle(service);
}

TEST_F(ServiceRuntimeTest, ServiceProgramsRunThroughTheirModels)
{
    auto program = ProgramImage(u"C:\\Windows\\system32\\qmauto.exe");
    program->controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    program->controlAnswers[SERVICE_CONTROL_PAUSE] = 0;
    program->controlAnswers[SERVICE_CONTROL_CONTINUE] = 0;
    program->controlAnswers[130] = 0;
    SC_HANDLE service = CreateProgram(manager, u"QmAuto", u"%SystemRoot%\\system32\\qmauto.exe svc");
    LPCWSTR arguments[] = {u"first", u"two words"};
    ASSERT_TRUE(StartServiceW(service, 2, arguments));
    ASSERT_EQ(program->startArguments.size(), 1u);
    EXPECT_EQ(program->startArguments[0], (std::vector<std::u16string>{u"svc", u"first", u"two words"}));
    EXPECT_TRUE(machine.files.IsImageInUse(u"C:\\Windows\\system32\\qmauto.exe"));

    SERVICE_STATUS status = {};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED));
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_CONTINUE, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(ControlService(service, 130, &status));
    EXPECT_FALSE(ControlService(service, 131, &status));  // not handled
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    program->controlAnswers[132] = ERROR_NOT_READY;
    EXPECT_FALSE(ControlService(service, 132, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(program->controls, (std::vector<DWORD>{2, 3, 130, 131, 132}));

    program->win32ExitCode = kSpecificExit;
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwWin32ExitCode, kSpecificExit);
    EXPECT_FALSE(machine.files.IsImageInUse(u"C:\\Windows\\system32\\qmauto.exe"));
    CloseServiceHandle(service);

    // A program no model answers for never reports running: the start waits
    // out the service control manager's time and fails.
    machine.files.MakeFile(u"C:\\Program Files\\Tool\\plain.exe", "MZ");
    service = CreateProgram(manager, u"Plain", u"C:\\Program Files\\Tool\\plain -x");
    const std::uint64_t before = machine.clock.TickCount();
    EXPECT_EQ(StartError(service), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    EXPECT_EQ(machine.clock.TickCount() - before, 30000u);
    CloseServiceHandle(service);
    service = CreateProgram(manager, u"Gone", u"\"C:\\Program Files\\Tool\\gone.exe\" -x");
    EXPECT_EQ(StartError(service), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseServiceHandle(service);
}

TEST_F(ServiceRuntimeTest, DependenciesStartFirstAndHoldTheirDependents)
{
    DriverImage(u"base.sys");
    DriverImage(u"top.sys");
    DriverImage(u"member.sys");
    SC_HANDLE base = CreateDriver(manager, u"Base", u"system32\\drivers\\base.sys");
    SC_HANDLE top = CreateDriver(manager, u"Top", u"system32\\drivers\\top.sys", SERVICE_DEMAND_START,
                                 u"Base\0+Grp\0");
    SC_HANDLE member = CreateDriver(manager, u"Member", u"system32\\drivers\\member.sys", SERVICE_DEMAND_START,
                                    nullptr, u"Grp");
    ASSERT_EQ(StartError(top), kNoError);
    EXPECT_EQ(State(u"Base"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(u"Member"), static_cast<DWORD>(SERVICE_RUNNING));
    SERVICE_STATUS status = {};
    EXPECT_EQ(StopWith(base, &status), static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING));
    EXPECT_EQ(StopWith(member, &status), static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING));
    ASSERT_EQ(StopWith(top, &status), kNoError);
    ASSERT_EQ(StopWith(base, &status), kNoError);
    ASSERT_EQ(StopWith(member, &status), kNoError);

    // A disabled dependency fails the start; a missing or deleted one too.
    ASSERT_TRUE(ChangeServiceConfigW(base, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(StartError(base), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(StartError(top), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));
    ASSERT_TRUE(DeleteService(base));
    EXPECT_EQ(StartError(top), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_DELETED));
    EXPECT_EQ(State(u"Top"), static_cast<DWORD>(SERVICE_STOPPED));

    // A cycle written straight into the registry is found at start.
    CloseServiceHandle(base);
    ServiceKey(u"Member")->SetValue(u"DependOnService", REG_MULTI_SZ, List({u"Top"}));
    ServiceKey(u"Top")->SetValue(u"DependOnService", REG_MULTI_SZ, List({u"Member"}));
    EXPECT_EQ(StartError(top), static_cast<DWORD>(ERROR_CIRCULAR_DEPENDENCY));
    CloseServiceHandle(member);
    CloseServiceHandle(top);
}

TEST_F(ServiceRuntimeTest, AMarkedServiceGoesWithItsLastHandleWhenStopped)
{
    DriverImage(u"mark.sys");
    SC_HANDLE first = CreateDriver(manager, u"Mark", u"system32\\drivers\\mark.sys");
    SC_HANDLE second = OpenServiceW(manager, u"Mark", SERVICE_QUERY_STATUS);
    ASSERT_TRUE(DeleteService(first));
    // The mark is in the key, where Windows keeps it.
    EXPECT_EQ(ServiceKey(u"Mark")->FindValue(u"DeleteFlag")->data, Dword(1));
    CloseServiceHandle(first);
    EXPECT_NE(ServiceKey(u"Mark"), nullptr);
    CloseServiceHandle(second);
    EXPECT_EQ(ServiceKey(u"Mark"), nullptr);

    // A marked running driver waits for its stop; the handles of an ended
    // process close with it.
    first = CreateDriver(manager, u"Mark", u"system32\\drivers\\mark.sys");
    ASSERT_EQ(StartError(first), kNoError);
    ASSERT_TRUE(DeleteService(first));
    CloseServiceHandle(first);
    first = OpenServiceW(manager, u"Mark", SERVICE_STOP | SERVICE_USER_DEFINED_CONTROL);
    SERVICE_STATUS status = {};
    EXPECT_FALSE(ControlService(first, 200, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    ASSERT_EQ(StopWith(first, &status), kNoError);
    EXPECT_NE(ServiceKey(u"Mark"), nullptr);
    machine.services.OnProcessEnd();
    EXPECT_EQ(ServiceKey(u"Mark"), nullptr);
    EXPECT_EQ(machine.services.OpenHandleCount(), 0u);
    manager = Manager();

    // One still running at shutdown is gone after the boot.
    first = CreateDriver(manager, u"Mark", u"system32\\drivers\\mark.sys", SERVICE_BOOT_START);
    ASSERT_EQ(StartError(first), kNoError);
    ASSERT_TRUE(DeleteService(first));
    CloseServiceHandle(first);
    EXPECT_NE(ServiceKey(u"Mark"), nullptr);
    machine.services.OnReboot();
    EXPECT_EQ(ServiceKey(u"Mark"), nullptr);
    EXPECT_EQ(machine.services.Runtime(u"Mark"), nullptr);
    manager = Manager();
}

TEST_F(ServiceRuntimeTest, ABootStartsBootThenSystemThenAutomaticServicesInGroupOrder)
{
    std::vector<std::u16string> order;
    auto recordingDriver = [&order](const std::u16string& fileName, bool fails) {
        return [&order, fileName, fails](const winsim::ServiceImage& image) -> std::shared_ptr<winsim::KernelDriver> {
            order.push_back(image.serviceName);
            auto driver = std::make_shared<winsim::ScriptedKernelDriver>();
            driver->startError = fails ? ERROR_NOT_READY : 0;
            auto device = std::make_shared<winsim::TestDriverModel>();
            driver->devices.push_back({fileName, u"\\Device\\" + fileName, device});
            return driver;
        };
    };
    const char16_t* names[] = {u"AutoB", u"AutoA", u"SysLate", u"SysEarly", u"BootNoGroup", u"BootGrouped",
                               u"Demand", u"Disabled", u"Broken"};
    for (const char16_t* name : names) {
        machine.files.MakeFile(std::u16string(u"C:\\Windows\\system32\\drivers\\") + name + u".sys", "MZ");
        machine.services.SetDriverModel(std::u16string(name) + u".sys",
                                        recordingDriver(name, std::u16string(name) == u"Broken"));
    }
    machine.registry.CreateKey(winsim::ServiceManager::kGroupOrderKey)
        ->SetValue(u"List", REG_MULTI_SZ, List({u"Early", u"Late"}));
    auto write = [&](const char16_t* name, DWORD start, const char16_t* group) {
        const std::u16string path = std::u16string(u"system32\\drivers\\") + name + u".sys";
        auto key = WriteServiceKey(name, SERVICE_KERNEL_DRIVER, start, path);
        if (group) {
            key->SetValue(u"Group", REG_SZ, Text(group));
        }
    };
    write(u"AutoB", SERVICE_AUTO_START, nullptr);
    write(u"AutoA", SERVICE_AUTO_START, nullptr);
    write(u"SysLate", SERVICE_SYSTEM_START, u"late");
    write(u"SysEarly", SERVICE_SYSTEM_START, u"Early");
    write(u"BootNoGroup", SERVICE_BOOT_START, nullptr);
    write(u"BootGrouped", SERVICE_BOOT_START, u"Late");
    write(u"Demand", SERVICE_DEMAND_START, nullptr);
    write(u"Disabled", SERVICE_DISABLED, nullptr);
    write(u"Broken", SERVICE_AUTO_START, nullptr);

    // What ran before the boot unloads.
    SC_HANDLE demand = OpenServiceW(manager, u"Demand", SERVICE_START);
    ASSERT_EQ(StartError(demand), kNoError);
    order.clear();
    machine.devices.OnReboot();
    machine.services.OnReboot();

    EXPECT_EQ(order, (std::vector<std::u16string>{u"BootGrouped", u"BootNoGroup", u"SysEarly", u"SysLate", u"AutoA",
                                                  u"AutoB", u"Broken"}));
    EXPECT_EQ(State(u"Demand"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(machine.devices.Find(u"Demand"), nullptr);
    EXPECT_EQ(State(u"AutoB"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(machine.devices.Find(u"SysLate"), nullptr);
    // A failing service keeps its error; the boot went on.
    EXPECT_EQ(State(u"Broken"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(machine.services.Status(u"Broken").dwWin32ExitCode, static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(machine.services.OpenHandleCount(), 0u);
    manager = Manager();
}

TEST_F(ServiceRuntimeTest, ASavedStateComesBackWithItsDevices)
{
    DriverImage(u"saved.sys", u"Saved");
    CloseServiceHandle(CreateDriver(manager, u"Saved", u"system32\\drivers\\saved.sys"));
    ASSERT_EQ(machine.services.RestoreState(u"Saved", SERVICE_RUNNING, 0, 0), kNoError);
    EXPECT_NE(machine.devices.Find(u"Saved"), nullptr);
    EXPECT_EQ(machine.services.Runtime(u"Saved")->image, u"C:\\Windows\\system32\\drivers\\saved.sys");
    ASSERT_EQ(machine.services.RestoreState(u"Saved", SERVICE_STOP_PENDING, 0, 0), kNoError);
    EXPECT_EQ(State(u"Saved"), static_cast<DWORD>(SERVICE_STOP_PENDING));
    ASSERT_EQ(machine.services.RestoreState(u"Saved", SERVICE_STOPPED, 1077, 0), kNoError);
    EXPECT_EQ(machine.devices.Find(u"Saved"), nullptr);
    EXPECT_EQ(machine.services.Status(u"Saved").dwWin32ExitCode, 1077u);
    EXPECT_EQ(machine.services.RestoreState(u"Nobody", SERVICE_RUNNING, 0, 0),
              static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

}  // namespace
