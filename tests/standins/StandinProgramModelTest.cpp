// The stand-in service program on the simulated machine: its answer to
// " can-remove-now" as the installer asks it (CreateProcessW, wait, exit
// code), and what it does when the service manager starts it with "svc" at
// boot.
#include <windows.h>

#include "StandinMachine.h"
#include "StandinModels.h"

using namespace StandinTests;

namespace {

const unsigned long long kDay = 24ull * 3600 * 10000000;

class StandinProgramModelTest : public StandinMachineTest {
protected:
    // Runs the installed program as the installer does; its exit code.
    DWORD CanRemoveNow()
    {
        std::u16string line = u"\"C:\\Windows\\system32\\tc4ohrxe.exe\" can-remove-now";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            << GetLastError();
        EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
        DWORD code = 0xDEAD;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return code;
    }

    bool Marked(const std::u16string& service)
    {
        winsim::ServiceConfig config;
        return machine.services.ReadConfig(service, &config) && config.markedForDelete;
    }
};

TEST_F(StandinProgramModelTest, CanRemoveNowOnlyWithoutLiveHolders)
{
    InstallRemovalService();
    InstallDriver(u"tg5ohrxe");
    InstallDriver(u"tv8ohrxe");
    EXPECT_EQ(CanRemoveNow(), 0u) << "no records at all";

    SetAuto(u"tg5ohrxe", 1);
    machine.files.MakeFile(u"C:\\Program Files\\Quillmarsh\\app.exe", std::string("app"));
    AddFileHolder(u"tv8ohrxe", u"9C41E07B2AD8F6135E7B04C9A1D2F38E", u"C:\\Program Files\\Quillmarsh\\app.exe");
    EXPECT_EQ(CanRemoveNow(), 1u) << "a holder whose program file is there";
    machine.files.Find(u"C:\\Program Files\\Quillmarsh")->Unlink(*machine.files.Find(u"C:\\Program Files\\Quillmarsh\\app.exe"));
    EXPECT_EQ(CanRemoveNow(), 0u) << "its program file is gone";

    AddTimeHolder(u"tg5ohrxe", u"REMOTE", machine.clock.SystemTime() - 29 * kDay);
    EXPECT_EQ(CanRemoveNow(), 1u) << "a time-bound holder within 30 days";
    machine.clock.SetSystemTime(machine.clock.SystemTime() + 2 * kDay);
    EXPECT_EQ(CanRemoveNow(), 0u) << "and after them";

    // A holder kept by the running driver because the registry was denied.
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    // The attach message for "AB", time-bound, and its detach message.
    const std::vector<unsigned char> attach = {1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 6, 0, 0, 0, 0, 0, 'A', 0, 'B', 0, 0, 0};
    const std::vector<unsigned char> detachAb = {'A', 0, 'B', 0, 0, 0};
    ASSERT_EQ(Control(u"tv8ohrxei", 0, attach, nullptr, 0), 0u);
    EXPECT_EQ(CanRemoveNow(), 1u) << "a holder the driver keeps";
    ASSERT_EQ(Control(u"tv8ohrxei", 0, detachAb, nullptr, 0), 0u);
    EXPECT_EQ(CanRemoveNow(), 0u);

    // Every run is recorded with the installer's command line.
    ASSERT_FALSE(Records().processes.empty());
    EXPECT_EQ(Records().processes.back().commandLine, u"\"C:\\Windows\\system32\\tc4ohrxe.exe\" can-remove-now");
    EXPECT_EQ(Records().processes.back().exitCode, 0u);
}

TEST_F(StandinProgramModelTest, OtherCommandLinesAreNoQuery)
{
    const std::u16string path = InstallRemovalService();
    for (const auto& entry : {std::make_pair(std::u16string(u" svc"), 1063u), std::make_pair(std::u16string(u""), 87u),
                              std::make_pair(std::u16string(u" can-remove-now extra"), 87u)}) {
        std::u16string line = u"\"" + path + u"\"" + entry.first;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(code, entry.second) << std::string(entry.first.begin(), entry.first.end());
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

TEST_F(StandinProgramModelTest, AtBootWithoutHoldersItRemovesTheDriversAndItself)
{
    const std::u16string program = InstallRemovalService();
    const std::u16string sync = InstallDriver(u"tg5ohrxe");
    const std::u16string env = InstallDriver(u"tv8ohrxe");
    SetAuto(u"tg5ohrxe", 1);
    SetAuto(u"tv8ohrxe", 1);
    machine.registry.CreateKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\System\\tg5ohrxe");
    machine.registry.CreateKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\Application\\tc4ohrxe");

    machine.Reboot();
    // The service ran, found nobody and stopped; its service went with it.
    EXPECT_FALSE(machine.services.Exists(u"tc4ohrxe"));
    EXPECT_EQ(machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\Application\\tc4ohrxe"),
              nullptr);
    EXPECT_EQ(machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\System\\tg5ohrxe"),
              nullptr);
    // Both drivers have an unload routine: stopped, deleted, their files gone.
    EXPECT_FALSE(machine.services.Exists(u"tv8ohrxe"));
    EXPECT_FALSE(machine.services.Exists(u"tg5ohrxe"));
    EXPECT_FALSE(machine.files.Exists(env));
    EXPECT_FALSE(machine.files.Exists(sync));
    // The program's own image goes at the next boot.
    EXPECT_TRUE(machine.files.Exists(program));

    machine.Reboot();
    EXPECT_FALSE(machine.files.Exists(program));
}

TEST_F(StandinProgramModelTest, AtBootWithAHolderItOnlyStops)
{
    const std::u16string program = InstallRemovalService();
    const std::u16string sync = InstallDriver(u"tg5ohrxe");
    SetAuto(u"tg5ohrxe", 1);
    machine.files.MakeFile(u"C:\\Program Files\\Quillmarsh\\app.exe", std::string("app"));
    AddFileHolder(u"tg5ohrxe", u"HOLDER", u"C:\\Program Files\\Quillmarsh\\app.exe");

    machine.Reboot();
    EXPECT_EQ(machine.services.Status(u"tc4ohrxe").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(machine.services.Status(u"tc4ohrxe").dwWin32ExitCode, 0u);
    EXPECT_FALSE(Marked(u"tc4ohrxe"));
    EXPECT_EQ(machine.services.Status(u"tg5ohrxe").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(machine.files.Exists(program));
}

TEST_F(StandinProgramModelTest, ADriverNotInstalledForRemovalStays)
{
    InstallRemovalService();
    const std::u16string env = InstallDriver(u"tv8ohrxe");
    SetAuto(u"tv8ohrxe", 0);
    machine.Reboot();
    EXPECT_TRUE(machine.services.Exists(u"tv8ohrxe"));
    EXPECT_FALSE(Marked(u"tv8ohrxe"));
    EXPECT_TRUE(machine.files.Exists(env));
    EXPECT_FALSE(machine.services.Exists(u"tc4ohrxe"));
}

}  // namespace
