// Module handles, late binding and the program's own file name.
#include <windows.h>

#include <string>

#include "support/TestMachine.h"

namespace {

using ModuleTest = MachineTest;

TEST_F(ModuleTest, ImportedModulesAreFoundByAnySpelling)
{
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetModuleHandleA("KERNEL32"), kernel);
    EXPECT_EQ(GetModuleHandleW(u"C:\\Windows\\system32\\Kernel32.DLL"), kernel);
    EXPECT_NE(GetModuleHandleW(u"ntdll.dll"), kernel);
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(u"qmdrvinst.exe"));
    EXPECT_EQ(GetModuleHandleW(u"nosuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, SetupapiIsLoadedOnDemandAndCounted)
{
    EXPECT_EQ(GetModuleHandleW(u"setupapi.dll"), nullptr);
    HMODULE first = LoadLibraryW(u"setupapi.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadLibraryW(u"SETUPAPI"), first);
    EXPECT_EQ(GetModuleHandleW(u"setupapi.dll"), first);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(u"setupapi.dll"), first);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(u"setupapi.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetProcAddress(first, "IsDebuggerPresent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    EXPECT_EQ(LoadLibraryW(u"nosuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Imported modules stay however often they are freed.
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel);
}

TEST_F(ModuleTest, GetProcAddressAnswersExportsUnlessTheSystemLacksThem)
{
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    FARPROC probe = GetProcAddress(kernel, "IsDebuggerPresent");
    ASSERT_NE(probe, nullptr);
    typedef BOOL(WINAPI * Probe)(void);
    Probe isDebuggerPresent = reinterpret_cast<Probe>(reinterpret_cast<void (*)()>(probe));
    EXPECT_FALSE(isDebuggerPresent());
    machine.process.debuggerAttached = true;
    EXPECT_TRUE(isDebuggerPresent());

    EXPECT_EQ(GetProcAddress(kernel, "isdebuggerpresent"), nullptr);  // names are case-sensitive
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "IsDebuggerPresent"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(5))), nullptr);

    machine.facts.SetFunctionLacking("IsDebuggerPresent");
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel, "IsDebuggerPresent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(ModuleTest, ModuleFileNameOfTheProgramAndOfSystemLibraries)
{
    machine.process.SetModulePath(u"C:\\Q\\setup.exe");
    WCHAR buffer[MAX_PATH];
    ASSERT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 14u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Q\\setup.exe");

    ASSERT_NE(GetModuleFileNameW(GetModuleHandleW(u"user32.dll"), buffer, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\system32\\user32.dll");
    machine.process.bitness = 32;
    ASSERT_NE(GetModuleFileNameW(GetModuleHandleW(u"user32.dll"), buffer, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\SysWOW64\\user32.dll");

    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(buffer), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, ModuleFileNameTruncatesByVersion)
{
    machine.process.SetModulePath(u"C:\\Q\\setup.exe");  // 14 units
    WCHAR buffer[16];
    std::fill(buffer, buffer + 16, u'#');
    SetLastError(0);
    // Vista and later: size-1 units and a terminator, size returned, 122.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 14), 14u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(buffer), u"C:\\Q\\setup.ex");

    // XP: size units, no terminator, success.
    machine.facts.majorVersion = 5;
    std::fill(buffer, buffer + 16, u'#');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(buffer, 6), u"C:\\Q\\#");
}

}  // namespace
