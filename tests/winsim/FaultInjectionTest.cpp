// Faults injected on chosen calls reach the caller as the function's own
// failure with the chosen error.
#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include <winsim/ProcessCrash.h>

#include "support/TestMachine.h"

namespace {

using FaultInjectionTest = MachineTest;

DWORD FormatAbc(WCHAR* buffer)
{
    return FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"abc", 0, 0, buffer, 8, nullptr);
}

TEST_F(FaultInjectionTest, FailsTheNthCallOnce)
{
    WCHAR buffer[8];
    EXPECT_EQ(FormatAbc(buffer), 3u);  // calls before arming do not count
    machine.faults.FailOnCall("FormatMessageW", 2, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(FormatAbc(buffer), 3u);
    SetLastError(0);
    EXPECT_EQ(FormatAbc(buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(FormatAbc(buffer), 3u);
    EXPECT_EQ(machine.faults.CallCount("FormatMessageW"), 4u);
    EXPECT_TRUE(machine.faults.PendingFaults().empty());
}

TEST_F(FaultInjectionTest, FailsEveryCallFromTheNth)
{
    machine.faults.FailFromCall("LoadLibraryW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(LoadLibraryW(u"setupapi.dll"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"setupapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetModuleHandleW(u"setupapi.dll"), nullptr) << "a failed load loads nothing";
    machine.faults.Clear();
    EXPECT_NE(LoadLibraryW(u"setupapi.dll"), nullptr);
}

TEST_F(FaultInjectionTest, EachFunctionReturnsItsOwnFailureValue)
{
    machine.faults.FailOnCall("LocalFree", 1, ERROR_INVALID_HANDLE);
    machine.faults.FailOnCall("GetProcAddress", 1, ERROR_PROC_NOT_FOUND);
    machine.faults.FailOnCall("MessageBoxA", 1, ERROR_NOT_ENOUGH_MEMORY);
    machine.faults.FailOnCall("CommandLineToArgvW", 1, ERROR_NOT_ENOUGH_MEMORY);
    HLOCAL block = LocalAlloc(LPTR, 4);
    EXPECT_EQ(LocalFree(block), block);  // LocalFree fails by handing the block back
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "IsDebuggerPresent"), nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), 0);
    EXPECT_TRUE(MessageBoxes().empty());
    int count = -1;
    EXPECT_EQ(CommandLineToArgvW(u"p a", &count), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(FaultInjectionTest, UnfiredFaultsAreReported)
{
    machine.faults.FailOnCall("FormatMesageW", 1, 5);  // misspelt: never fires
    WCHAR buffer[8];
    EXPECT_EQ(FormatAbc(buffer), 3u);
    ASSERT_EQ(machine.faults.PendingFaults().size(), 1u);
    EXPECT_EQ(machine.faults.PendingFaults()[0], "FormatMesageW");
    EXPECT_THROW(machine.faults.FailOnCall("FormatMessageW", 0, 5), std::invalid_argument);
}

TEST_F(FaultInjectionTest, FunctionsThatCannotFailRefuseFaults)
{
    machine.faults.FailOnCall("GetLastError", 1, 5);
    EXPECT_DEATH(GetLastError(), "cannot fail on Windows");
}

// A crash point ends the process at the call: the call itself and
// everything after it reach nothing; what was written before stays.
TEST_F(FaultInjectionTest, ACrashPointEndsTheProcessAndKeepsWhatWasWritten)
{
    machine.faults.CrashOnCall("RegSetValueExW", 2, winsim::FaultKind::Crash);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    try {
        RegSetValueExW(key, u"Second", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        FAIL() << "the crash point did not end the process";
    } catch (const winsim::ProcessCrash& crash) {
        EXPECT_EQ(crash.function, "RegSetValueExW");
        EXPECT_EQ(crash.call, 2u);
        EXPECT_FALSE(crash.powerLoss);
    }
    // What the ending program still calls (its destructors) changes nothing.
    EXPECT_TRUE(machine.faults.ProcessEnded());
    EXPECT_NE(RegSetValueExW(key, u"Third", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Crash"), static_cast<LONG>(ERROR_PROCESS_ABORTED));
    EXPECT_EQ(machine.faults.CallCount("RegSetValueExW"), 2u) << "calls after the end are not counted";
    GetLastError();  // functions that cannot fail still answer

    machine.EndCrashedProcess();
    EXPECT_FALSE(machine.faults.ProcessEnded());
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
    std::shared_ptr<winsim::Registry::Key> kept = machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\Software\\Crash");
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->FindValue(u"First"), nullptr);
    EXPECT_EQ(kept->FindValue(u"Second"), nullptr);
    EXPECT_EQ(kept->FindValue(u"Third"), nullptr);
    // The next process calls as usual.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Crash"), ERROR_SUCCESS);
}

// A power loss restarts the machine: the renames queued for the next boot run.
TEST_F(FaultInjectionTest, APowerLossRestartsTheMachine)
{
    machine.files.MakeFile(u"C:\\old.txt", std::string("old"));
    ASSERT_TRUE(MoveFileExW(u"C:\\old.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    machine.faults.CrashOnCall("DeleteFileW", 1, winsim::FaultKind::PowerLoss);
    EXPECT_THROW(DeleteFileW(u"C:\\other.txt"), winsim::ProcessCrash);
    EXPECT_TRUE(machine.faults.EndedByPowerLoss());
    EXPECT_TRUE(machine.files.Exists(u"C:\\old.txt"));
    machine.EndCrashedProcess();
    EXPECT_FALSE(machine.files.Exists(u"C:\\old.txt"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// Closing a handle happens in destructors, which cannot be unwound: the
// process ends in place and the close reaches nothing.
TEST_F(FaultInjectionTest, ACrashPointOnAReleaseEndsTheProcessInPlace)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    machine.faults.CrashOnCall("RegCloseKey", 1, winsim::FaultKind::Crash);
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_PROCESS_ABORTED));
    EXPECT_TRUE(machine.faults.ProcessEnded());
    EXPECT_EQ(machine.faults.EndedAt(), "RegCloseKey");
    EXPECT_EQ(machine.registry.OpenHandleCount(), 1u);
    machine.EndCrashedProcess();
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
}

TEST_F(FaultInjectionTest, CrashPointsAreListedAndNeedAnEndingKind)
{
    machine.faults.CrashOnCall("CreateFileW", 3, winsim::FaultKind::PowerLoss);
    const std::vector<winsim::FaultInjector::ArmedFault> armed = machine.faults.ArmedFaults();
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].kind, winsim::FaultKind::PowerLoss);
    EXPECT_EQ(armed[0].callNumber, 3u);
    EXPECT_THROW(machine.faults.CrashOnCall("CreateFileW", 1, winsim::FaultKind::Fail), std::invalid_argument);
}

}  // namespace
