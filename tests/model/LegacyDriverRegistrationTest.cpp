// Kernel driver registrations: the fixed driver settings, and the removal of
// the "LegacyDriver" device node that names the driver, whatever became of
// the registration and whatever the device functions answer.
#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>

#include "RegistrationTestSupport.h"
#include "drivermanagement/BaseLegacyDriverRegistration.h"

using DriverManagement::BaseLegacyDriverRegistration;
using DriverManagement::InstallResult;
using DriverManagement::RemoveResult;
using namespace RegistrationTest;

namespace {

class LegacyDriverRegistrationTest : public Fixture {
protected:
    LPtrRef<BaseLegacyDriverRegistration> Make()
    {
        return LPtrRef<BaseLegacyDriverRegistration>(new BaseLegacyDriverRegistration(
            kName, u"Quillmarsh test driver", u"Tests the driver registration", SERVICE_SYSTEM_START,
            SERVICE_ERROR_NORMAL, u"system32\\drivers\\qmtest.sys", u"Base", Strings({u"Tcpip"})));
    }

    void RegisterDriver() { Register(SERVICE_KERNEL_DRIVER, SERVICE_SYSTEM_START, SERVICE_ERROR_NORMAL, u"x.sys"); }

    // The services of the nodes still there, in the registry's order.
    std::vector<std::u16string> NodeServices() const
    {
        std::vector<std::u16string> services;
        for (const winsim::DeviceNode& node : machine.deviceNodes.Nodes()) {
            services.push_back(node.service);
        }
        return services;
    }
};

TEST_F(LegacyDriverRegistrationTest, InstallsAKernelDriverWithoutAnAccount)
{
    ASSERT_EQ(InstallResult::Installed, Make()->Install(1));
    winsim::ServiceConfig config = Config();
    EXPECT_EQ(static_cast<DWORD>(SERVICE_KERNEL_DRIVER), config.type);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_SYSTEM_START), config.start);
    EXPECT_EQ(u"system32\\drivers\\qmtest.sys", config.imagePath);
    EXPECT_EQ(u"Base", config.group);
    EXPECT_EQ(std::u16string(), config.objectName);
    EXPECT_EQ(u"Tests the driver registration", config.description);
    EXPECT_EQ(InstallResult::AlreadyUpToDate, Make()->Install(1));
}

TEST_F(LegacyDriverRegistrationTest, RemovalTakesTheDriversDeviceNodeToo)
{
    RegisterDriver();
    machine.deviceNodes.AddLegacyDriverNode(u"other");
    machine.deviceNodes.AddLegacyDriverNode(u"QMTEST");
    EXPECT_EQ(RemoveResult::Removed, Make()->Remove(1));
    EXPECT_FALSE(HasService());
    ASSERT_EQ(1u, machine.deviceNodes.Removed().size());
    EXPECT_EQ(u"QMTEST", machine.deviceNodes.Removed()[0].service);
    EXPECT_EQ(std::vector<std::u16string>{u"other"}, NodeServices());
    EXPECT_EQ(0u, machine.deviceNodes.OpenSetCount());
}

TEST_F(LegacyDriverRegistrationTest, ALeftoverNodeGoesEvenWithoutARegistration)
{
    // Only the first node of that service goes; one without a service is passed over.
    machine.deviceNodes.AddNode(u"Root\\LEGACY_BARE\\0000", winsim::DeviceNodes::kLegacyDriverClass, u"LegacyDriver",
                                u"");
    machine.deviceNodes.AddNode(u"Root\\LEGACY_QMTEST\\0000", winsim::DeviceNodes::kLegacyDriverClass,
                                u"LegacyDriver", u"QmTest");
    machine.deviceNodes.AddNode(u"Root\\LEGACY_QMTEST\\0001", winsim::DeviceNodes::kLegacyDriverClass,
                                u"LegacyDriver", u"qmtest");
    EXPECT_EQ(RemoveResult::NotInstalled, Make()->Remove(1));
    ASSERT_EQ(1u, machine.deviceNodes.Removed().size());
    EXPECT_EQ(u"Root\\LEGACY_QMTEST\\0000", machine.deviceNodes.Removed()[0].instanceId);
    EXPECT_EQ((std::vector<std::u16string>{u"", u"qmtest"}), NodeServices());
}

TEST_F(LegacyDriverRegistrationTest, NodesOfOtherClassesStay)
{
    const GUID otherClass = {0x4D36E97D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    machine.deviceNodes.AddNode(u"Root\\SYSTEM\\0000", otherClass, u"System", kName);
    EXPECT_EQ(RemoveResult::NotInstalled, Make()->Remove(1));
    EXPECT_TRUE(machine.deviceNodes.Removed().empty());
    EXPECT_EQ(std::vector<std::u16string>{kName}, NodeServices());
}

TEST_F(LegacyDriverRegistrationTest, ClassListsGrowToTheCountTheSystemReports)
{
    // Six classes of the name, the driver's node in the last one.
    GUID last = {};
    for (unsigned int i = 1; i <= 5; ++i) {
        last = {0x11110000 + i, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
        machine.deviceNodes.AddClass(u"LegacyDriver", last);
    }
    machine.deviceNodes.AddNode(u"Root\\ELSEWHERE\\0000", last, u"LegacyDriver", kName);
    EXPECT_EQ(RemoveResult::NotInstalled, Make()->Remove(1));
    EXPECT_EQ(1u, machine.deviceNodes.Removed().size());
    EXPECT_EQ(2u, machine.faults.CallCount("SetupDiClassGuidsFromNameW"));
    EXPECT_EQ(6u, machine.faults.CallCount("SetupDiGetClassDevsW"));
    EXPECT_EQ(6u, machine.faults.CallCount("SetupDiDestroyDeviceInfoList"));
    EXPECT_EQ(0u, machine.deviceNodes.OpenSetCount());
}

TEST_F(LegacyDriverRegistrationTest, DeviceFunctionFailuresNeverChangeTheResult)
{
    machine.deviceNodes.AddLegacyDriverNode(kName);
    const char* const functions[] = {"SetupDiClassGuidsFromNameW", "SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo",
                                     "SetupDiGetDeviceRegistryPropertyW", "SetupDiCallClassInstaller"};
    for (const char* function : functions) {
        RegisterDriver();
        machine.faults.FailOnCall(function, 1, ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(RemoveResult::Removed, Make()->Remove(1)) << function;
        EXPECT_TRUE(machine.deviceNodes.Removed().empty()) << function;
        EXPECT_EQ(0u, machine.deviceNodes.OpenSetCount()) << function << ": a set was left open";
        EXPECT_TRUE(machine.faults.PendingFaults().empty()) << function << " was not called";
    }
    // A standard user's removal is refused by the class installer and ignored.
    machine.facts.isAdministrator = false;
    EXPECT_EQ(RemoveResult::NotInstalled, Make()->Remove(1));
    EXPECT_TRUE(machine.deviceNodes.Removed().empty());
}

TEST_F(LegacyDriverRegistrationTest, WithoutTheSetupLibraryRemovalStillSucceeds)
{
    machine.facts.SetFunctionLacking("setupapi.dll");
    StartLibrary();
    RegisterDriver();
    machine.deviceNodes.AddLegacyDriverNode(kName);
    EXPECT_EQ(RemoveResult::Removed, Make()->Remove(1));
    EXPECT_FALSE(HasService());
    EXPECT_EQ(std::vector<std::u16string>{kName}, NodeServices());
    EXPECT_EQ(0u, machine.faults.CallCount("SetupDiClassGuidsFromNameW"));
}

TEST_F(LegacyDriverRegistrationTest, AMarkedRegistrationReportsTheRebootAndStillLosesItsNode)
{
    RegisterDriver();
    machine.deviceNodes.AddLegacyDriverNode(kName);
    SC_HANDLE held = MarkForDelete();
    EXPECT_EQ(RemoveResult::RemovedNeedReboot, Make()->Remove(1));
    EXPECT_EQ(1u, machine.deviceNodes.Removed().size());
    CloseServiceHandle(held);
}

}  // namespace
