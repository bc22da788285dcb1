// setupapi's device functions over the machine's device nodes: class GUIDs
// by name, sets of a class, member enumeration, properties with Windows'
// buffer rules, removal through the class installer, and the library's
// absence on a system without it.
#include <windows.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "ServiceTestSupport.h"

namespace {

const GUID kOtherClass = {0x4D36E97D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

class SetupApiTest : public ServiceTest {
protected:
    SP_DEVINFO_DATA Member(HDEVINFO set, DWORD index)
    {
        SP_DEVINFO_DATA data = {};
        data.cbSize = sizeof(data);
        EXPECT_TRUE(SetupDiEnumDeviceInfo(set, index, &data)) << "member " << index;
        return data;
    }

    // The SPDRP_SERVICE text of a member; empty when the call fails.
    std::u16string Service(HDEVINFO set, SP_DEVINFO_DATA& data)
    {
        char16_t buffer[64] = {};
        DWORD type = 0;
        if (!SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_SERVICE, &type, reinterpret_cast<PBYTE>(buffer),
                                               sizeof(buffer), nullptr)) {
            return std::u16string();
        }
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        return buffer;
    }

    HDEVINFO LegacySet(DWORD flags = 0)
    {
        return SetupDiGetClassDevsW(&winsim::DeviceNodes::kLegacyDriverClass, nullptr, nullptr, flags);
    }
};

TEST_F(SetupApiTest, ClassGuidsGrowToTheCountReported)
{
    // A second class of the same name (any letter case) sits in the registry.
    machine.deviceNodes.AddClass(u"legacydriver", kOtherClass);
    GUID one = {};
    DWORD required = 99;
    SetLastError(0);
    EXPECT_FALSE(SetupDiClassGuidsFromNameW(u"LegacyDriver", &one, 1, &required));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(2u, required);
    EXPECT_TRUE(winsim::DeviceNodes::SameGuid(winsim::DeviceNodes::kLegacyDriverClass, one))
        << "what fits is filled";

    GUID two[4] = {};
    ASSERT_TRUE(SetupDiClassGuidsFromNameW(u"LEGACYDRIVER", two, 4, &required));
    EXPECT_EQ(2u, required);
    EXPECT_TRUE(winsim::DeviceNodes::SameGuid(kOtherClass, two[1]));

    EXPECT_TRUE(SetupDiClassGuidsFromNameW(u"NoSuchClass", two, 4, &required));
    EXPECT_EQ(0u, required);
    EXPECT_FALSE(SetupDiClassGuidsFromNameW(nullptr, two, 4, &required));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(SetupDiClassGuidsFromNameW(u"LegacyDriver", nullptr, 4, &required));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_USER_BUFFER), GetLastError());
}

TEST_F(SetupApiTest, ASetOfAClassEnumeratesItsNodesUntilNoMoreItems)
{
    machine.deviceNodes.AddLegacyDriverNode(u"Alpha");
    machine.deviceNodes.AddNode(u"PCI\\VEN_1234\\3&11", kOtherClass, u"Net", u"netdrv");
    machine.deviceNodes.AddLegacyDriverNode(u"beta");

    HDEVINFO set = LegacySet();
    ASSERT_NE(INVALID_HANDLE_VALUE, set);
    SP_DEVINFO_DATA first = Member(set, 0);
    SP_DEVINFO_DATA second = Member(set, 1);
    EXPECT_TRUE(winsim::DeviceNodes::SameGuid(winsim::DeviceNodes::kLegacyDriverClass, first.ClassGuid));
    EXPECT_EQ(u"Alpha", Service(set, first));
    EXPECT_EQ(u"beta", Service(set, second));
    SP_DEVINFO_DATA end = {};
    end.cbSize = sizeof(end);
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &end));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
    end.cbSize = 4;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &end));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_USER_BUFFER), GetLastError());

    // All classes, or one enumerator only.
    HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA allFirst = Member(all, 0);
    EXPECT_EQ(u"netdrv", Service(all, allFirst)) << "Enum\\PCI comes before Enum\\Root";
    Member(all, 2);
    HDEVINFO pci = SetupDiGetClassDevsW(nullptr, u"pci", nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA pciMember = Member(pci, 0);
    EXPECT_EQ(u"netdrv", Service(pci, pciMember));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(pci, 1, &end));

    // Data from one set does not pass for another's.
    EXPECT_EQ(std::u16string(), Service(pci, first));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    EXPECT_EQ(3u, machine.deviceNodes.OpenSetCount());
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(all));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(pci));
    EXPECT_EQ(0u, machine.deviceNodes.OpenSetCount());
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &first));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(SetupApiTest, AFailedSetIsInvalidHandleValue)
{
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, LegacySet(0x100));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FLAGS), GetLastError());
    machine.faults.FailOnCall("SetupDiGetClassDevsW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(INVALID_HANDLE_VALUE, LegacySet());
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    EXPECT_EQ(0u, machine.deviceNodes.OpenSetCount());
}

TEST_F(SetupApiTest, PresentNodesAreThoseOfRunningServices)
{
    DriverImage(u"running.sys");
    SC_HANDLE manager = Manager();
    SC_HANDLE running = CreateDriver(manager, u"running", u"system32\\drivers\\running.sys");
    ASSERT_TRUE(StartServiceW(running, 0, nullptr));
    machine.deviceNodes.AddLegacyDriverNode(u"stopped");
    machine.deviceNodes.AddLegacyDriverNode(u"running");

    HDEVINFO present = LegacySet(DIGCF_PRESENT);
    SP_DEVINFO_DATA only = Member(present, 0);
    EXPECT_EQ(u"running", Service(present, only));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof(data);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(present, 1, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
    SetupDiDestroyDeviceInfoList(present);
    CloseServiceHandle(running);
    CloseServiceHandle(manager);
}

TEST_F(SetupApiTest, PropertiesFollowTheBufferRules)
{
    machine.deviceNodes.AddLegacyDriverNode(u"Alpha");
    // A node without a service names none.
    machine.deviceNodes.AddNode(u"Root\\LEGACY_BARE\\0000", winsim::DeviceNodes::kLegacyDriverClass,
                                u"LegacyDriver", u"");
    HDEVINFO set = LegacySet();
    SP_DEVINFO_DATA alpha = Member(set, 0);
    SP_DEVINFO_DATA bare = Member(set, 1);

    DWORD required = 0;
    DWORD type = 0;
    BYTE small[4] = {};
    SetLastError(0);
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &alpha, SPDRP_SERVICE, &type, small, sizeof(small),
                                                   &required));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(12u, required) << "five units and the terminator";
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &alpha, SPDRP_SERVICE, nullptr, nullptr, 0, &required));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    char16_t text[64] = {};
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &alpha, SPDRP_CLASSGUID, nullptr,
                                                  reinterpret_cast<PBYTE>(text), sizeof(text), nullptr));
    EXPECT_EQ(u"{8ECC055D-047F-11D1-A537-0000F8753ED1}", std::u16string(text));

    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &bare, SPDRP_SERVICE, nullptr,
                                                   reinterpret_cast<PBYTE>(text), sizeof(text), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &alpha, 0x7777, nullptr, reinterpret_cast<PBYTE>(text),
                                                   sizeof(text), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_REG_PROPERTY), GetLastError());
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, nullptr, SPDRP_SERVICE, nullptr,
                                                   reinterpret_cast<PBYTE>(text), sizeof(text), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupApiTest, RemovalTakesTheNodeOutOfTheRegistryAndRecordsIt)
{
    const std::u16string alphaId = machine.deviceNodes.AddLegacyDriverNode(u"Alpha");
    machine.deviceNodes.AddLegacyDriverNode(u"beta");
    EXPECT_EQ(u"Root\\LEGACY_ALPHA\\0000", alphaId);
    HDEVINFO set = LegacySet();
    SP_DEVINFO_DATA alpha = Member(set, 0);

    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(SetupDiCallClassInstaller(0x19, set, &alpha));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DI_DO_DEFAULT), GetLastError());
    machine.facts.isAdministrator = false;
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &alpha));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    machine.facts.isAdministrator = true;
    EXPECT_TRUE(machine.deviceNodes.Removed().empty());

    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &alpha));
    ASSERT_EQ(1u, machine.deviceNodes.Removed().size());
    EXPECT_EQ(alphaId, machine.deviceNodes.Removed()[0].instanceId);
    EXPECT_EQ(u"Alpha", machine.deviceNodes.Removed()[0].service);
    EXPECT_EQ(nullptr, machine.registry.FindKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_ALPHA"));
    EXPECT_NE(nullptr, machine.registry.FindKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_BETA\\0000"));

    // The removed member keeps its place in the set but is no device now.
    EXPECT_EQ(std::u16string(), Service(set, alpha));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SUCH_DEVINST), GetLastError());
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &alpha));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SUCH_DEVINST), GetLastError());
    EXPECT_EQ(1u, machine.deviceNodes.Removed().size());
    SetupDiDestroyDeviceInfoList(set);

    HDEVINFO after = LegacySet();
    SP_DEVINFO_DATA beta = Member(after, 0);
    EXPECT_EQ(u"beta", Service(after, beta));
    SetupDiDestroyDeviceInfoList(after);
}

TEST_F(SetupApiTest, NodesWrittenToTheRegistryAreNodes)
{
    // What Windows itself left, written as a .reg import would.
    std::shared_ptr<winsim::Registry::Key> key =
        machine.registry.CreateKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_GAMMA\\0000");
    const std::u16string guid = u"{8ecc055d-047f-11d1-a537-0000f8753ed1}";
    const BYTE* bytes = reinterpret_cast<const BYTE*>(guid.c_str());
    key->SetValue(u"ClassGUID", REG_SZ, std::vector<BYTE>(bytes, bytes + (guid.size() + 1) * sizeof(char16_t)));
    // A key without a class is not a node.
    machine.registry.CreateKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\Root\\NOCLASS\\0000");
    std::vector<winsim::DeviceNode> nodes = machine.deviceNodes.Nodes();
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(u"Root\\LEGACY_GAMMA\\0000", nodes[0].instanceId);
    EXPECT_TRUE(winsim::DeviceNodes::SameGuid(winsim::DeviceNodes::kLegacyDriverClass, nodes[0].classGuid));
    EXPECT_FALSE(nodes[0].hasService);
}

TEST_F(SetupApiTest, ASystemWithoutTheLibraryCannotLoadIt)
{
    machine.facts.SetFunctionLacking("setupapi.dll");
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(u"SetupAPI"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    machine.facts.SetFunctionLacking("setupapi.dll", false);
    HMODULE library = LoadLibraryW(u"setupapi.dll");
    ASSERT_NE(nullptr, library);
    EXPECT_NE(nullptr, GetProcAddress(library, "SetupDiCallClassInstaller"));
    EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
