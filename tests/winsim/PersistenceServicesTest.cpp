// Services in a machine folder: what runs runs again when the machine is
// loaded, with its devices and its image in use once.
#include <winsim/MachineFolder.h>

#include "PersistenceSupport.h"
#include "ServiceTestSupport.h"

namespace {

using OverlayTests::ScratchDirectory;
using PersistenceTests::FolderSnapshot;

class PersistenceServicesTest : public ServiceTest {
protected:
    // The loaded machine gets the same driver models as this one.
    std::unique_ptr<winsim::Machine> Load(const std::string& folder)
    {
        return winsim::LoadMachine(folder, [this](winsim::Machine& loaded) {
            loaded.services.SetDriverModel(u"qmsync.sys", winsim::AlwaysDriver(m_driver));
        });
    }

    void StartSyncDriver()
    {
        m_driver = DriverImage(u"qmsync.sys", u"QmSync");
        SC_HANDLE manager = Manager();
        SC_HANDLE service = CreateDriver(manager, u"QmSync", u"system32\\drivers\\qmsync.sys", SERVICE_BOOT_START);
        ASSERT_TRUE(StartServiceW(service, 0, nullptr));
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }

    ScratchDirectory m_scratch;
    std::shared_ptr<winsim::ScriptedKernelDriver> m_driver;
};

TEST_F(PersistenceServicesTest, ARunningDriverRunsAgainWithItsDevices)
{
    // Windows 10: started at run time, the driver holds its image.
    machine.facts.majorVersion = 10;
    machine.facts.minorVersion = 0;
    StartSyncDriver();
    SC_HANDLE manager = Manager();
    SC_HANDLE failing = CreateDriver(manager, u"QmGone", u"system32\\drivers\\qmgone.sys");
    EXPECT_FALSE(StartServiceW(failing, 0, nullptr)) << "its image is missing";
    CloseServiceHandle(failing);
    CloseServiceHandle(manager);
    winsim::SaveMachine(machine, m_scratch.Path("a"));

    std::unique_ptr<winsim::Machine> loaded = Load(m_scratch.Path("a"));
    EXPECT_EQ(loaded->services.Status(u"QmSync").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(loaded->devices.Find(u"QmSync"), nullptr);
    EXPECT_EQ(loaded->files.Find(u"C:\\Windows\\system32\\drivers\\qmsync.sys")->imageLocks, 1u)
        << "the image is in use once, by the driver loaded again";
    const SERVICE_STATUS failed = loaded->services.Status(u"QmGone");
    EXPECT_EQ(failed.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(failed.dwWin32ExitCode, machine.services.Status(u"QmGone").dwWin32ExitCode);

    winsim::SaveMachine(*loaded, m_scratch.Path("b"));
    EXPECT_EQ(FolderSnapshot(m_scratch.Path("a")), FolderSnapshot(m_scratch.Path("b")));

    // Stopped, the driver lets its image go.
    SERVICE_STATUS status;
    EXPECT_EQ(loaded->services.Control(u"QmSync", SERVICE_CONTROL_STOP, &status), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(loaded->files.IsImageInUse(u"C:\\Windows\\system32\\drivers\\qmsync.sys"));
}

TEST_F(PersistenceServicesTest, AServiceThatCannotRunAgainIsRefused)
{
    StartSyncDriver();
    winsim::SaveMachine(machine, m_scratch.Path("m"));
    const std::string services = PersistenceTests::ReadHostFile(m_scratch.Path("m/services.txt"));

    PersistenceTests::WriteHostFile(m_scratch.Path("m/services.txt"), services + "\n[service]\nname = QmNone\nstate = running\n");
    PersistenceTests::ExpectRefused([&] { Load(m_scratch.Path("m")); },
                                    "services.txt:13: no service of that name in the registry");

    // The image of a running driver is gone from the tree and its list, and
    // the folder keeps no copy of what was loaded (the file held it).
    PersistenceTests::WriteHostFile(m_scratch.Path("m/services.txt"), services);
    std::remove(m_scratch.Path("m/drives/C/Windows/system32/drivers/qmsync.sys").c_str());
    const std::string files = PersistenceTests::ReadHostFile(m_scratch.Path("m/files.txt"));
    const std::size_t line = files.find("\\Windows\\system32\\drivers\\qmsync.sys");
    PersistenceTests::WriteHostFile(m_scratch.Path("m/files.txt"),
                                    files.substr(0, line) + files.substr(files.find('\n', line) + 1));
    PersistenceTests::ExpectRefused([&] { Load(m_scratch.Path("m")); },
                                    "services.txt:9: no such file, and no loaded copy of it");
}

}  // namespace
