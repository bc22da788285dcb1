// Faults injected on chosen calls reach the caller as the function's own
// failure with the chosen error.
#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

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

}  // namespace
