// Services in a machine folder: what runs runs again when the machine is
// loaded, with its devices, a driver from the image it had loaded.
#include <cstdio>

#include <winsim/MachineFolder.h>

#include "PersistenceSupport.h"
#include "ServiceTestSupport.h"

namespace {

using OverlayTests::ScratchDirectory;
using PersistenceTests::Snapshot;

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
    EXPECT_FALSE(loaded->files.IsImageInUse(u"C:\\Windows\\system32\\drivers\\qmsync.sys"));
    const SERVICE_STATUS failed = loaded->services.Status(u"QmGone");
    EXPECT_EQ(failed.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(failed.dwWin32ExitCode, machine.services.Status(u"QmGone").dwWin32ExitCode);

    winsim::SaveMachine(*loaded, m_scratch.Path("b"));
    EXPECT_EQ(Snapshot(m_scratch.Path("a")), Snapshot(m_scratch.Path("b")));

    SERVICE_STATUS status;
    EXPECT_EQ(loaded->services.Control(u"QmSync", SERVICE_CONTROL_STOP, &status), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(loaded->devices.Find(u"QmSync"), nullptr);
}

// A driver's file may be replaced or deleted while the driver runs; the
// loaded machine's driver is still the one that was loaded, and the file
// system is as it was left.
TEST_F(PersistenceServicesTest, ARunningDriverRunsAgainFromTheImageItLoaded)
{
    const std::u16string folder = u"C:\\Windows\\system32\\drivers";
    const std::u16string file = folder + u"\\qmsync.sys";
    StartSyncDriver();
    const std::vector<unsigned char> original = machine.files.Find(file)->Contents();
    std::vector<std::vector<unsigned char>> seen;
    const auto load = [&](const std::string& path) {
        return winsim::LoadMachine(path, [&](winsim::Machine& loaded) {
            loaded.services.SetDriverModel(u"qmsync.sys", [&](const winsim::ServiceImage& image) {
                seen.push_back(image.machine->files.Find(image.path)->Contents());
                return m_driver;
            });
        });
    };

    machine.files.MakeFile(file, "MZ replaced");
    winsim::SaveMachine(machine, m_scratch.Path("replaced"));
    std::unique_ptr<winsim::Machine> replaced = load(m_scratch.Path("replaced"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.back(), original);
    EXPECT_EQ(replaced->services.Status(u"QmSync").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(replaced->devices.Find(u"QmSync"), nullptr);
    const std::vector<unsigned char> onDisk = replaced->files.Find(file)->Contents();
    EXPECT_EQ(std::string(onDisk.begin(), onDisk.end()), "MZ replaced");
    winsim::SaveMachine(*replaced, m_scratch.Path("replaced again"));
    EXPECT_EQ(Snapshot(m_scratch.Path("replaced")), Snapshot(m_scratch.Path("replaced again")));

    // Deleted with its folder: the image comes back for the load only.
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));
    winsim::SaveMachine(machine, m_scratch.Path("deleted"));
    std::unique_ptr<winsim::Machine> deleted = load(m_scratch.Path("deleted"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), original);
    EXPECT_EQ(deleted->services.Status(u"QmSync").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(deleted->files.Exists(folder));
    winsim::SaveMachine(*deleted, m_scratch.Path("deleted again"));
    EXPECT_EQ(Snapshot(m_scratch.Path("deleted")), Snapshot(m_scratch.Path("deleted again")));

    // After a reboot the driver has nothing to load.
    deleted->Reboot();
    EXPECT_EQ(deleted->services.Status(u"QmSync").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PersistenceServicesTest, AKeptImageThatIsMissingIsReported)
{
    StartSyncDriver();
    machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qmsync.sys", "MZ replaced");
    winsim::SaveMachine(machine, m_scratch.Path("m"));
    std::remove(m_scratch.Path("m/loaded/1").c_str());
    try {
        Load(m_scratch.Path("m"));
        ADD_FAILURE() << "loaded";
    } catch (const winsim::MachineFolderError& error) {
        EXPECT_NE(std::string(error.what()).find("services.txt:"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("loaded/1"), std::string::npos) << error.what();
    }
}

TEST_F(PersistenceServicesTest, AServiceThatCannotRunAgainIsRefused)
{
    StartSyncDriver();
    winsim::SaveMachine(machine, m_scratch.Path("m"));
    const std::string services = PersistenceTests::ReadHostFile(m_scratch.Path("m/services.txt"));

    PersistenceTests::WriteHostFile(m_scratch.Path("m/services.txt"), services + "\n[service]\nname = QmNone\nstate = running\n");
    try {
        Load(m_scratch.Path("m"));
        ADD_FAILURE() << "loaded";
    } catch (const winsim::MachineFolderError& error) {
        EXPECT_NE(std::string(error.what()).find("services.txt:11: no service of that name in the registry"),
                  std::string::npos)
            << error.what();
    }

    // The image of a running driver is gone from the tree and its list.
    PersistenceTests::WriteHostFile(m_scratch.Path("m/services.txt"), services);
    std::remove(m_scratch.Path("m/drives/C/Windows/system32/drivers/qmsync.sys").c_str());
    const std::string files = PersistenceTests::ReadHostFile(m_scratch.Path("m/files.txt"));
    const std::size_t line = files.find("\\Windows\\system32\\drivers\\qmsync.sys");
    PersistenceTests::WriteHostFile(m_scratch.Path("m/files.txt"),
                                    files.substr(0, line) + files.substr(files.find('\n', line) + 1));
    try {
        Load(m_scratch.Path("m"));
        ADD_FAILURE() << "loaded";
    } catch (const winsim::MachineFolderError& error) {
        EXPECT_NE(std::string(error.what()).find("services.txt:5: the service cannot be running again (error 2)"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
