// The service database in the registry: what creation writes, keys written
// directly, the configuration buffer, changes, descriptions and access rights.
#include <cstring>

#include "winsim/ServiceTestSupport.h"

namespace {

class ServiceDatabaseTest : public ServiceTest {
protected:
    // QueryServiceConfigW into a buffer of exactly the size it asks for.
    std::vector<std::uint64_t> QueryConfig(SC_HANDLE service, DWORD* size)
    {
        DWORD needed = 0;
        EXPECT_FALSE(QueryServiceConfigW(service, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<std::uint64_t> buffer((needed + 7) / 8);
        EXPECT_TRUE(QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()), needed,
                                        &needed));
        *size = needed;
        return buffer;
    }

    static std::u16string Multi(const WCHAR* list)
    {
        std::u16string joined;
        for (const WCHAR* entry = list; *entry; entry += std::char_traits<char16_t>::length(entry) + 1) {
            joined += std::u16string(entry) + u"|";
        }
        return joined;
    }

    const winsim::Registry::Value* Value(const std::u16string& service, const std::u16string& name)
    {
        auto key = ServiceKey(service);
        return key ? key->FindValue(name) : nullptr;
    }
};

TEST_F(ServiceDatabaseTest, CreationWritesTheServiceKeyWhereWindowsKeepsIt)
{
    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateServiceW(manager, u"QmSvc", u"Quillmarsh service", SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_SEVERE,
                                       u"%SystemRoot%\\system32\\qmsvc.exe svc", u"QmGroup", nullptr,
                                       u"Dep1\0+DepGroup\0Dep2\0", nullptr, u"secret");
    ASSERT_NE(service, nullptr);
    auto key = ServiceKey(u"QmSvc");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->FindValue(u"Type")->data, Dword(0x10));
    EXPECT_EQ(key->FindValue(u"Start")->data, Dword(2));
    EXPECT_EQ(key->FindValue(u"ErrorControl")->data, Dword(2));
    EXPECT_EQ(key->FindValue(u"ImagePath")->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(key->FindValue(u"ImagePath")->data, Text(u"%SystemRoot%\\system32\\qmsvc.exe svc"));
    EXPECT_EQ(key->FindValue(u"Group")->data, Text(u"QmGroup"));
    EXPECT_EQ(key->FindValue(u"DependOnService")->type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(key->FindValue(u"DependOnService")->data, List({u"Dep1", u"Dep2"}));
    EXPECT_EQ(key->FindValue(u"DependOnGroup")->data, List({u"DepGroup"}));
    EXPECT_EQ(key->FindValue(u"ObjectName")->data, Text(u"LocalSystem"));
    EXPECT_EQ(key->FindValue(u"DisplayName")->data, Text(u"Quillmarsh service"));
    // The password is not the database's.
    for (const winsim::Registry::Value& value : key->Values()) {
        EXPECT_NE(value.data, Text(u"secret"));
    }
    EXPECT_EQ(key->FindValue(u"WOW64"), nullptr);
    CloseServiceHandle(service);

    // A driver gets no account, and the display name defaults to the name.
    service = CreateDriver(manager, u"QmDrv", u"system32\\drivers\\qmdrv.sys");
    EXPECT_EQ(Value(u"QmDrv", u"ObjectName"), nullptr);
    EXPECT_EQ(Value(u"QmDrv", u"DisplayName")->data, Text(u"QmDrv"));
    CloseServiceHandle(service);

    // A 32-bit creator on a 64-bit system leaves the WOW64 mark.
    machine.process.bitness = 32;
    service = CreateDriver(manager, u"QmDrv32", u"x.sys");
    ASSERT_NE(Value(u"QmDrv32", u"WOW64"), nullptr);
    EXPECT_EQ(Value(u"QmDrv32", u"WOW64")->data, Dword(1));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ServiceDatabaseTest, AKeyWrittenDirectlyIsAServiceAndAKeyWithoutTypeIsNot)
{
    auto key = WriteServiceKey(u"Written", SERVICE_KERNEL_DRIVER, SERVICE_SYSTEM_START, u"\\??\\C:\\w.sys");
    key->SetValue(u"DependOnService", REG_MULTI_SZ, List({u"Base"}));
    key->SetValue(u"Tag", REG_DWORD, Dword(7));
    machine.registry.CreateKey(std::u16string(winsim::ServiceManager::kServicesKey) + u"\\NotAService");

    SC_HANDLE manager = Manager();
    SC_HANDLE service = OpenServiceW(manager, u"written", SERVICE_QUERY_CONFIG);
    ASSERT_NE(service, nullptr);
    DWORD size = 0;
    std::vector<std::uint64_t> buffer = QueryConfig(service, &size);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_SYSTEM_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));  // Windows' default
    EXPECT_EQ(std::u16string(config->lpBinaryPathName), u"\\??\\C:\\w.sys");
    EXPECT_EQ(config->dwTagId, 7u);
    EXPECT_EQ(Multi(config->lpDependencies), u"Base|");
    EXPECT_EQ(std::u16string(config->lpDisplayName), u"Written");  // the key's name
    CloseServiceHandle(service);

    EXPECT_EQ(OpenServiceW(manager, u"NotAService", SERVICE_QUERY_CONFIG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    // The registry's default event-log key is no service either, and names
    // with a backslash are no names.
    EXPECT_EQ(OpenServiceW(manager, u"EventLog", SERVICE_QUERY_CONFIG), nullptr);
    EXPECT_EQ(OpenServiceW(manager, u"Written\\Enum", SERVICE_QUERY_CONFIG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    CloseServiceHandle(manager);
}

TEST_F(ServiceDatabaseTest, TheConfigurationBufferIsTheStructureFollowedByItsStrings)
{
    SC_HANDLE manager = Manager();
    DWORD tag = 0;
    SC_HANDLE service = CreateServiceW(manager, u"Layout", u"Layout driver", SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_BOOT_START, SERVICE_ERROR_CRITICAL,
                                       u"system32\\drivers\\layout.sys", u"Base", &tag, u"A\0+G\0", nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(tag, 1u);
    DWORD size = 0;
    std::vector<std::uint64_t> buffer = QueryConfig(service, &size);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    const char16_t* strings = reinterpret_cast<const char16_t*>(config + 1);

    // Path, group, dependencies, account, display name: back to back.
    const std::u16string expected =
        std::u16string(u"system32\\drivers\\layout.sys\0Base\0A\0+G\0\0\0Layout driver\0", 54);
    EXPECT_EQ(size, sizeof(QUERY_SERVICE_CONFIGW) + expected.size() * 2);
    EXPECT_EQ(std::u16string(strings, expected.size()), expected);
    EXPECT_EQ(config->lpBinaryPathName, strings);
    EXPECT_EQ(config->lpLoadOrderGroup, strings + 28);
    EXPECT_EQ(config->lpDependencies, strings + 33);
    EXPECT_EQ(config->lpServiceStartName, strings + 39);
    EXPECT_EQ(std::u16string(config->lpServiceStartName), u"");
    EXPECT_EQ(config->lpDisplayName, strings + 40);
    EXPECT_EQ(config->dwTagId, 1u);
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_CRITICAL));

    // One byte short is still too small, and says so again.
    DWORD needed = 0;
    EXPECT_FALSE(QueryServiceConfigW(service, config, size - 1, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, size);

    // A second tagged member of the group gets the next tag.
    SC_HANDLE other = CreateServiceW(manager, u"Layout2", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_BOOT_START, SERVICE_ERROR_NORMAL, u"l2.sys", u"base", &tag, nullptr,
                                     nullptr, nullptr);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(tag, 2u);
    // A tag without a group means nothing.
    EXPECT_EQ(CreateServiceW(manager, u"Layout3", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                             SERVICE_BOOT_START, SERVICE_ERROR_NORMAL, u"l3.sys", nullptr, &tag, nullptr, nullptr,
                             nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseServiceHandle(other);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ServiceDatabaseTest, CreationRefusesWhatNoServiceCanBe)
{
    SC_HANDLE manager = Manager();
    struct Case {
        const char16_t* name;
        DWORD type;
        DWORD start;
        DWORD errorControl;
        const char16_t* path;
        DWORD error;
    } cases[] = {
        {u"Ok", 0x10, SERVICE_BOOT_START, 1, u"C:\\a.exe", ERROR_INVALID_PARAMETER},  // only drivers boot
        {u"Ok", 0x40, SERVICE_DEMAND_START, 1, u"C:\\a.exe", ERROR_INVALID_PARAMETER},
        {u"Ok", 0x101, SERVICE_DEMAND_START, 1, u"a.sys", ERROR_INVALID_PARAMETER},  // interactive driver
        {u"Ok", 1, 5, 1, u"a.sys", ERROR_INVALID_PARAMETER},
        {u"Ok", 1, 3, 4, u"a.sys", ERROR_INVALID_PARAMETER},
        {u"Ok", 0x10, 3, 1, nullptr, ERROR_INVALID_PARAMETER},  // a program needs its path
        {u"", 1, 3, 1, u"a.sys", ERROR_INVALID_NAME},
        {u"a/b", 1, 3, 1, u"a.sys", ERROR_INVALID_NAME},
        {u"a\\b", 1, 3, 1, u"a.sys", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateServiceW(manager, c.name, nullptr, SERVICE_ALL_ACCESS, c.type, c.start, c.errorControl,
                                 c.path, nullptr, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(GetLastError(), c.error) << "type " << c.type << " start " << c.start;
    }
    EXPECT_TRUE(machine.services.ServiceNames().empty());

    // Depending on oneself, directly, through another service or through
    // one's own group, is circular.
    EXPECT_EQ(CreateDriver(manager, u"Self", u"s.sys", SERVICE_DEMAND_START, u"self\0"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CIRCULAR_DEPENDENCY));
    auto other = WriteServiceKey(u"Other", SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, u"o.sys");
    other->SetValue(u"DependOnService", REG_MULTI_SZ, List({u"Loop"}));
    EXPECT_EQ(CreateDriver(manager, u"Loop", u"l.sys", SERVICE_DEMAND_START, u"Other\0"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CIRCULAR_DEPENDENCY));
    EXPECT_EQ(CreateDriver(manager, u"Grouped", u"g.sys", SERVICE_DEMAND_START, u"+Mine\0", u"Mine"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CIRCULAR_DEPENDENCY));
    EXPECT_EQ(ServiceKey(u"Loop"), nullptr);
    CloseServiceHandle(manager);
}

TEST_F(ServiceDatabaseTest, ChangingKeepsWhatIsNotGivenAndChecksWhatIs)
{
    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateServiceW(manager, u"Change", u"Before", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"c.sys", u"Grp", nullptr,
                                       u"Dep\0", nullptr, nullptr);
    CloseServiceHandle(CreateDriver(manager, u"Taken", u"t.sys"));

    ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_SYSTEM_START, SERVICE_NO_CHANGE, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, u"After"));
    winsim::ServiceConfig config;
    ASSERT_TRUE(machine.services.ReadConfig(u"Change", &config));
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_SYSTEM_START));
    EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(config.imagePath, u"c.sys");
    EXPECT_EQ(config.group, u"Grp");
    EXPECT_EQ(config.dependOnService, std::vector<std::u16string>{u"Dep"});
    EXPECT_EQ(config.displayName, u"After");

    // Empty texts clear.
    ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                     u"", nullptr, u"\0", nullptr, nullptr, nullptr));
    ASSERT_TRUE(machine.services.ReadConfig(u"Change", &config));
    EXPECT_EQ(config.group, u"");
    EXPECT_TRUE(config.dependOnService.empty());
    EXPECT_EQ(Value(u"Change", u"Group"), nullptr);
    EXPECT_EQ(Value(u"Change", u"DependOnService"), nullptr);

    EXPECT_FALSE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, u"TAKEN"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DUPLICATE_SERVICE_NAME));
    // Becoming a Win32 service while boot-started is impossible.
    EXPECT_FALSE(ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_BOOT_START, SERVICE_NO_CHANGE,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto taken = ServiceKey(u"Taken");
    taken->SetValue(u"DependOnService", REG_MULTI_SZ, List({u"Change"}));
    EXPECT_FALSE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                      nullptr, nullptr, u"Taken\0", nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CIRCULAR_DEPENDENCY));
    ASSERT_TRUE(machine.services.ReadConfig(u"Change", &config));
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_SYSTEM_START));
    EXPECT_EQ(config.displayName, u"After");

    ASSERT_TRUE(DeleteService(service));
    EXPECT_FALSE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ServiceDatabaseTest, DescriptionsThroughTheLateBoundFunctions)
{
    HMODULE advapi = GetModuleHandleW(u"advapi32.dll");
    auto change = reinterpret_cast<BOOL(WINAPI*)(SC_HANDLE, DWORD, LPVOID)>(
        reinterpret_cast<void (*)()>(GetProcAddress(advapi, "ChangeServiceConfig2W")));
    auto query = reinterpret_cast<BOOL(WINAPI*)(SC_HANDLE, DWORD, LPBYTE, DWORD, LPDWORD)>(
        reinterpret_cast<void (*)()>(GetProcAddress(advapi, "QueryServiceConfig2W")));
    ASSERT_NE(change, nullptr);
    ASSERT_NE(query, nullptr);

    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateDriver(manager, u"Described", u"d.sys");
    std::u16string text = u"Keeps the marsh quill";
    SERVICE_DESCRIPTIONW description = {&text[0]};
    ASSERT_TRUE(change(service, SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(Value(u"Described", u"Description")->data, Text(text));

    DWORD needed = 0;
    EXPECT_FALSE(query(service, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, sizeof(SERVICE_DESCRIPTIONW) + (text.size() + 1) * 2);
    std::vector<std::uint64_t> buffer((needed + 7) / 8);
    ASSERT_TRUE(query(service, SERVICE_CONFIG_DESCRIPTION, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed));
    EXPECT_EQ(std::u16string(reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer.data())->lpDescription), text);

    // A null description keeps it, an empty one removes it.
    description.lpDescription = nullptr;
    ASSERT_TRUE(change(service, SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_NE(Value(u"Described", u"Description"), nullptr);
    std::u16string empty;
    description.lpDescription = &empty[0];
    ASSERT_TRUE(change(service, SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(Value(u"Described", u"Description"), nullptr);
    ASSERT_TRUE(query(service, SERVICE_CONFIG_DESCRIPTION, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed));
    EXPECT_EQ(reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer.data())->lpDescription, nullptr);

    EXPECT_FALSE(change(service, SERVICE_CONFIG_FAILURE_ACTIONS, &description));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);

    // Older systems lack them.
    machine.facts.SetFunctionLacking("ChangeServiceConfig2W");
    EXPECT_EQ(GetProcAddress(advapi, "ChangeServiceConfig2W"), nullptr);
}

TEST_F(ServiceDatabaseTest, HandlesCarryTheirRightsAndAStandardUserGetsOnlyReadingOnes)
{
    SC_HANDLE manager = Manager();
    SC_HANDLE created = CreateDriver(manager, u"Guarded", u"system32\\drivers\\g.sys");
    CloseServiceHandle(created);
    SC_HANDLE reader = OpenServiceW(manager, u"Guarded", SERVICE_QUERY_STATUS);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(DeleteService(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(StartServiceW(reader, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SERVICE_STATUS status = {};
    EXPECT_TRUE(QueryServiceStatus(reader, &status));
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_NEVER_STARTED));
    // A service handle is no manager handle and the other way round; a
    // closed handle is gone.
    EXPECT_EQ(OpenServiceW(reader, u"Guarded", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(QueryServiceStatus(manager, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseServiceHandle(reader);
    EXPECT_FALSE(CloseServiceHandle(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Generic rights map onto the service's.
    SC_HANDLE executor = OpenServiceW(manager, u"Guarded", GENERIC_EXECUTE);
    ASSERT_NE(executor, nullptr);
    DriverImage(u"g.sys");
    EXPECT_TRUE(StartServiceW(executor, 0, nullptr));
    CloseServiceHandle(executor);
    CloseServiceHandle(manager);

    machine.facts.isAdministrator = false;
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    manager = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CreateDriver(manager, u"Mine", u"m.sys"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const DWORD denied[] = {SERVICE_START, SERVICE_STOP, SERVICE_CHANGE_CONFIG, DELETE, SERVICE_ALL_ACCESS};
    for (DWORD right : denied) {
        EXPECT_EQ(OpenServiceW(manager, u"Guarded", right), nullptr) << right;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // Reading and the existence test of user-defined controls stay open.
    SC_HANDLE probe = OpenServiceW(manager, u"Guarded", SERVICE_USER_DEFINED_CONTROL | SERVICE_QUERY_CONFIG);
    EXPECT_NE(probe, nullptr);
    SC_HANDLE most = OpenServiceW(manager, u"Guarded", MAXIMUM_ALLOWED);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(machine.services.FindHandle(most)->access & SERVICE_STOP, 0u);
    CloseServiceHandle(most);
    CloseServiceHandle(probe);
    CloseServiceHandle(manager);

    // Another computer or database is not reachable.
    EXPECT_EQ(OpenSCManagerW(u"\\\\elsewhere", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(OpenSCManagerW(nullptr, SERVICES_FAILED_DATABASEW, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
    EXPECT_EQ(machine.services.OpenHandleCount(), 0u);
}

}  // namespace
