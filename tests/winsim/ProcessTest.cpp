// Per-process state: last error, the local heap, debugging, interlocked
// counts and message boxes.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "support/TestMachine.h"

namespace {

using ProcessTest = MachineTest;

TEST_F(ProcessTest, LastErrorBelongsToTheMachine)
{
    SetLastError(1234);
    EXPECT_EQ(GetLastError(), 1234u);
    winsim::Machine other;
    {
        winsim::ScopedMachine current(other);
        EXPECT_EQ(GetLastError(), 0u);
    }
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(ProcessTest, LocalHeapRefusesForeignAndRepeatedFrees)
{
    HLOCAL block = LocalAlloc(LPTR, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(block), 16), std::string(16, '\0'));
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(block), block);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    int onTheStack = 0;
    EXPECT_EQ(LocalFree(&onTheStack), &onTheStack);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    EXPECT_EQ(LocalAlloc(0x0002 /* LMEM_MOVEABLE */, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, DebuggingIsSimulated)
{
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
    EXPECT_FALSE(IsDebuggerPresent());
    DebugBreak();
    DebugBreak();
    EXPECT_EQ(Records().debugBreaks, 2u);
}

TEST_F(ProcessTest, InterlockedCountsAreAtomic)
{
    volatile LONG count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&count] {
            for (int i = 0; i < 20000; ++i) {
                InterlockedIncrement(&count);
                InterlockedIncrement(&count);
                InterlockedDecrement(&count);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(count, 80000);
    EXPECT_EQ(InterlockedDecrement(&count), 79999);
}

TEST_F(ProcessTest, MessageBoxIsRecordedAndAnsweredWithOk)
{
    EXPECT_EQ(MessageBoxA(nullptr, "Line 1\nLine \x80", "Caption", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "no caption", nullptr, MB_OK), IDOK);
    ASSERT_EQ(MessageBoxes().size(), 2u);
    EXPECT_EQ(MessageBoxes()[0].text, u"Line 1\nLine \u20ac");
    EXPECT_EQ(MessageBoxes()[0].caption, u"Caption");
    EXPECT_EQ(MessageBoxes()[0].flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(MessageBoxes()[1].caption, u"Error");
}

TEST(NoMachineDeathTest, ApiCallWithoutAMachineAbortsNamingTheFunction)
{
    EXPECT_DEATH(GetLastError(), "GetLastError was called with no current machine");
    EXPECT_DEATH(LocalAlloc(LPTR, 1), "LocalAlloc was called with no current machine");
}

}  // namespace
