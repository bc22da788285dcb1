// The service rows of the Win32 conformance table, checked the way the probe
// program checks them on Windows: through the API only.
#include "winsim/ServiceTestSupport.h"

namespace {

class ServiceConformanceTest : public ServiceTest {
protected:
    void SetUp() override
    {
        DriverImage(u"probe.sys", u"ProbeDevice");
        manager = Manager();
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override { CloseServiceHandle(manager); }

    // Expects the call to have failed with `error` (null or FALSE result).
    template <class Result>
    void ExpectFailure(Result result, DWORD error)
    {
        EXPECT_FALSE(result);
        EXPECT_EQ(GetLastError(), error);
    }

    SC_HANDLE manager = nullptr;
};

TEST_F(ServiceConformanceTest, OpeningAndCreatingByName)
{
    ExpectFailure(OpenServiceW(manager, u"NoSuchService", SERVICE_QUERY_STATUS), ERROR_SERVICE_DOES_NOT_EXIST);

    SC_HANDLE first = CreateServiceW(manager, u"ProbeA", u"Probe display", SERVICE_ALL_ACCESS,
                                     SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     u"system32\\drivers\\probe.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // The name again, whatever its case: 1073.
    ExpectFailure(CreateDriver(manager, u"PROBEa", u"system32\\drivers\\probe.sys"), ERROR_SERVICE_EXISTS);
    // Another name with a display name in use, and a name that is another
    // service's display name: 1078.
    ExpectFailure(CreateServiceW(manager, u"ProbeB", u"probe DISPLAY", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"x.sys", nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
                  ERROR_DUPLICATE_SERVICE_NAME);
    ExpectFailure(CreateDriver(manager, u"Probe display", u"x.sys"), ERROR_DUPLICATE_SERVICE_NAME);

    // Marked for deletion while a handle is open: creating the name is 1072,
    // deleting again is 1072, and the service still opens.
    ASSERT_TRUE(DeleteService(first));
    ExpectFailure(CreateDriver(manager, u"ProbeA", u"x.sys"), ERROR_SERVICE_MARKED_FOR_DELETE);
    ExpectFailure(DeleteService(first), ERROR_SERVICE_MARKED_FOR_DELETE);
    SC_HANDLE second = OpenServiceW(manager, u"ProbeA", SERVICE_QUERY_STATUS);
    EXPECT_NE(second, nullptr);
    // Windows refuses to start it (Wine 8 starts it).
    ExpectFailure(StartServiceW(first, 0, nullptr), ERROR_SERVICE_MARKED_FOR_DELETE);

    CloseServiceHandle(second);
    CloseServiceHandle(first);
    ExpectFailure(OpenServiceW(manager, u"ProbeA", SERVICE_QUERY_STATUS), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceConformanceTest, DeletingARunningDriverMarksItUntilItStopsAndTheLastHandleCloses)
{
    SC_HANDLE service = CreateDriver(manager, u"Probe", u"system32\\drivers\\probe.sys");
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    // Still there: it runs.
    service = OpenServiceW(manager, u"Probe", SERVICE_STOP | SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status = {};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_NE(ServiceKey(u"Probe"), nullptr);
    CloseServiceHandle(service);
    EXPECT_EQ(ServiceKey(u"Probe"), nullptr);
}

TEST_F(ServiceConformanceTest, StoppingAStoppedServiceAndQueryingIntoASmallBuffer)
{
    SC_HANDLE service = CreateDriver(manager, u"Probe", u"system32\\drivers\\probe.sys");
    SERVICE_STATUS status = {};
    ExpectFailure(ControlService(service, SERVICE_CONTROL_STOP, &status), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    alignas(QUERY_SERVICE_CONFIGW) BYTE buffer[16];
    DWORD needed = 0;
    ExpectFailure(QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer), sizeof(buffer),
                                      &needed),
                  ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GT(needed, sizeof(QUERY_SERVICE_CONFIGW));
    CloseServiceHandle(service);
}

}  // namespace
