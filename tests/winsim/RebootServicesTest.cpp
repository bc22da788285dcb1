// A reboot as the services see it: renames and deletions first, marked
// services gone, every driver unloaded, then boot-, system- and automatic-
// start services in Windows' order.
#include <windows.h>

#include "ServiceTestSupport.h"

namespace {

// A driver or program that notes when it starts.
class RecordingDriver : public winsim::KernelDriver {
public:
    RecordingDriver(std::vector<std::u16string>* log, std::u16string name) : m_log(log), m_name(std::move(name)) {}
    DWORD Start(std::vector<DeviceDefinition>*) override
    {
        m_log->push_back(m_name);
        return 0;
    }

private:
    std::vector<std::u16string>* m_log;
    std::u16string m_name;
};

class RecordingProgram : public winsim::ServiceProgram {
public:
    RecordingProgram(std::vector<std::u16string>* log, std::u16string name) : m_log(log), m_name(std::move(name)) {}
    DWORD Start(const std::vector<std::u16string>&) override
    {
        m_log->push_back(m_name);
        return 0;
    }

private:
    std::vector<std::u16string>* m_log;
    std::u16string m_name;
};

class RebootServicesTest : public ServiceTest {
protected:
    void Driver(const std::u16string& name, DWORD start, const std::u16string& group = std::u16string())
    {
        const std::u16string file = name + u".sys";
        machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\" + file, "MZ driver");
        machine.services.SetDriverModel(file, [this](const winsim::ServiceImage& image) {
            return std::make_shared<RecordingDriver>(&started, image.serviceName);
        });
        auto key = WriteServiceKey(name, SERVICE_KERNEL_DRIVER, start, u"system32\\drivers\\" + file);
        if (!group.empty()) {
            key->SetValue(u"Group", REG_SZ, Text(group));
        }
    }

    std::vector<std::u16string> started;
};

TEST_F(RebootServicesTest, BootSystemAndAutomaticServicesStartInWindowsOrder)
{
    machine.registry.CreateKey(winsim::ServiceManager::kGroupOrderKey)
        ->SetValue(u"List", REG_MULTI_SZ, List({u"Base", u"Filter"}));
    Driver(u"aSystem", SERVICE_SYSTEM_START);
    Driver(u"bBootFilter", SERVICE_BOOT_START, u"Filter");
    Driver(u"cBootBase", SERVICE_BOOT_START, u"base");
    Driver(u"dBootLoose", SERVICE_BOOT_START);
    Driver(u"eDemand", SERVICE_DEMAND_START);
    Driver(u"fDisabled", SERVICE_DISABLED);
    machine.files.MakeFile(u"C:\\Program Files\\Quill\\auto.exe", "MZ program");
    machine.services.SetServiceProgram(u"auto.exe", [this](const winsim::ServiceImage& image) {
        return std::make_shared<RecordingProgram>(&started, image.serviceName);
    });
    WriteServiceKey(u"Auto", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, u"C:\\Program Files\\Quill\\auto.exe");

    machine.Reboot();

    EXPECT_EQ(started, (std::vector<std::u16string>{u"cBootBase", u"bBootFilter", u"dBootLoose", u"aSystem", u"Auto"}));
    EXPECT_EQ(State(u"eDemand"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(State(u"Auto"), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(RebootServicesTest, ADriverRemovedWhileRunningIsGoneAfterTheReboot)
{
    // The remove flow of an installer: mark the running driver for deletion
    // and delete its image, which is in use (Windows 10, started at run
    // time), at the next boot.
    machine.facts.majorVersion = 10;
    machine.facts.minorVersion = 0;
    const std::u16string image = u"C:\\Windows\\system32\\drivers\\qmold.sys";
    auto driver = DriverImage(u"qmold.sys", u"QmOld");
    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateDriver(manager, u"QmOld", u"system32\\drivers\\qmold.sys", SERVICE_BOOT_START);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    ASSERT_FALSE(DeleteFileW(image.c_str()));
    ASSERT_TRUE(MoveFileExW(image.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_NE(machine.devices.Find(u"QmOld"), nullptr);

    machine.Reboot();

    EXPECT_FALSE(ServiceKey(u"QmOld")) << "a marked service disappears";
    EXPECT_FALSE(machine.services.Exists(u"QmOld"));
    EXPECT_EQ(machine.devices.Find(u"QmOld"), nullptr);
    EXPECT_FALSE(machine.files.Exists(image));
    EXPECT_EQ(driver->starts, 1u) << "a boot driver marked for deletion does not start again";
}

// The boot loader loads boot drivers before the session manager runs the
// pending renames: the replacement is loaded one boot later.
TEST_F(RebootServicesTest, ABootDriverStartsFromTheImageThatReplacedItsOwnOneBootLater)
{
    const std::u16string drivers = u"C:\\Windows\\system32\\drivers\\";
    auto driver = DriverImage(u"qmsync.sys", u"QmSync");
    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateDriver(manager, u"QmSync", u"system32\\drivers\\qmsync.sys", SERVICE_BOOT_START);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    machine.files.MakeFile(drivers + u"qmsync.new", "MZ newer driver");
    ASSERT_TRUE(MoveFileExW((drivers + u"qmsync.new").c_str(), (drivers + u"qmsync.sys").c_str(),
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    const auto loaded = [&] {
        const winsim::ServiceRuntime* runtime = machine.services.Runtime(u"QmSync");
        return std::string(runtime->loadedImage->data.begin(), runtime->loadedImage->data.end());
    };

    machine.Reboot();
    EXPECT_EQ(State(u"QmSync"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(driver->starts, 2u);
    auto file = machine.files.Find(drivers + u"qmsync.sys");
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->data.begin(), file->data.end()), "MZ newer driver");
    EXPECT_EQ(loaded(), "MZ driver");
    EXPECT_EQ(file->imageLocks, 0u) << "a driver loaded at boot leaves its file free";
    EXPECT_NE(machine.devices.Find(u"QmSync"), nullptr);

    machine.Reboot();
    EXPECT_EQ(loaded(), "MZ newer driver");
}

}  // namespace
