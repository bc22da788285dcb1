#include "RegistrationTestSupport.h"

namespace RegistrationTest {

const char16_t kName[] = u"qmtest";
const char16_t kServicesKey[] = u"HKLM\\System\\CurrentControlSet\\Services\\";

LUnicodeStringArray Strings(const std::vector<std::u16string>& texts)
{
    LUnicodeStringArray array;
    for (const std::u16string& text : texts) {
        array.Add(LUnicodeString(text.c_str()));
    }
    return array;
}

void Fixture::Register(DWORD type, DWORD start, DWORD errorControl, const char16_t* imagePath, const char16_t* group,
                       const std::vector<std::u16string>& dependencies, const char16_t* startName,
                       const char16_t* displayName)
{
    std::u16string multi;
    for (const std::u16string& dependency : dependencies) {
        multi += dependency;
        multi.push_back(u'\0');
    }
    multi.push_back(u'\0');
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, manager);
    SC_HANDLE service = CreateServiceW(manager, kName, displayName, SERVICE_ALL_ACCESS, type, start, errorControl,
                                       imagePath, group, nullptr, dependencies.empty() ? nullptr : multi.c_str(),
                                       startName, nullptr);
    ASSERT_NE(nullptr, service) << "error " << GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

winsim::ServiceConfig Fixture::Config(const std::u16string& name) const
{
    winsim::ServiceConfig config;
    EXPECT_TRUE(machine.services.ReadConfig(name, &config)) << "no service";
    return config;
}

SC_HANDLE Fixture::MarkForDelete()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, kName, DELETE);
    EXPECT_NE(nullptr, service);
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(manager);
    return service;
}

const winsim::Registry::Value* Fixture::KeyValue(const std::u16string& value) const
{
    std::shared_ptr<winsim::Registry::Key> key = machine.registry.FindKey(kServicesKey + std::u16string(kName));
    return key ? key->FindValue(value) : nullptr;
}

}  // namespace RegistrationTest
