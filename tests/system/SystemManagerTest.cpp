// The system manager's facts and the version probe on the systems the
// installer meets, from Windows 95 to Windows 10.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/LMessageException.h"
#include "base/SystemErrorException.h"
#include "support/AppTest.h"
#include "support/UnicodeText.h"
#include "system/HandleTable.h"
#include "system/LateBound.h"
#include "system/Manager.h"
#include "system/OsVersion.h"

using LCommon::System::Manager;
using LCommon::System::WindowsErrorException;
using winsim::PlatformId;
using winsim::ProcessorArchitecture;
using TestSupport::Text;

namespace {

// The exception the statement raised; an empty one (line 0), and a
// failure, when it raised none.
template <class Statement>
WindowsErrorException RaisedBy(Statement statement)
{
    // Only WindowsErrorException is caught here, so any other exception type escapes the statement
    // and fails the calling test on its own.
    try {
        statement();
    } catch (const WindowsErrorException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return WindowsErrorException(nullptr, 0, 0);
}

class SystemManagerTest : public TestSupport::AppTest {
protected:
    // The version facts change only what the simulated machine reports. A manager that already
    // exists keeps its old answers until StartLibrary builds it again, and the probe keeps its
    // cached answer until ResetOsVersionProbe runs.
    void UseSystem(unsigned int major, unsigned int minor, PlatformId platform = PlatformId::Nt)
    {
        machine.facts.majorVersion = major;
        machine.facts.minorVersion = minor;
        machine.facts.platformId = platform;
        // NT 4.0 and the 9x family predate the native version functions;
        // Windows 2000 has RtlGetVersion only.
        bool nt = platform == PlatformId::Nt;
        // Both flags are set on every call, so each system in a loop gets its own pair rather than
        // inheriting one from the previous system. Worked case 4.90 on Windows9x: nt is false, so
        // both functions are lacking. Case 5.0 on Nt: only RtlGetNtVersionNumbers is lacking.
        machine.facts.SetFunctionLacking("RtlGetVersion", !nt || major < 5);
        machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers", !nt || major < 5 || (major == 5 && minor == 0));
    }

    // Creates the manager anew on the machine as it is now and returns the
    // exception it raised.
    WindowsErrorException CreateManagerFailing()
    {
        // Teardown comes first so the constructor runs fresh: the library and the instance go, and
        // the cached probe result is cleared. Without the reset, a probe answer cached by an
        // earlier start would skip the armed fault entirely.
        StopLibrary();
        Manager::DeleteInstance();
        LCommon::ResetOsVersionProbe();
        LCommon::SetOsVersionProbeUseNative(1);
        try {
            Manager::CreateInstance();
        } catch (const WindowsErrorException& e) {
            return e;
        }
        // Reaching here means construction succeeded. The instance is deleted so no manager is
        // left behind, and the missing exception is reported as a non-fatal failure.
        Manager::DeleteInstance();
        ADD_FAILURE() << "no exception";
        return WindowsErrorException(nullptr, 0, 0);
    }

    LCommon::OsVersionRecord Probe(unsigned int useNative)
    {
        // The reset makes each call run the probe again instead of returning the answer cached
        // under the other native setting.
        LCommon::ResetOsVersionProbe();
        LCommon::SetOsVersionProbeUseNative(useNative);
        LCommon::OsVersionRecord record = {};
        // EXPECT_NE is non-fatal, so a failed probe still returns the zeroed record and the
        // caller's expectations report the wrong numbers.
        EXPECT_NE(0, LCommon::GetOsVersionInfo(&record));
        return record;
    }
};

TEST_F(SystemManagerTest, TheProbeReadsEverySupportedAndUnsupportedSystem)
{
    const struct {
        unsigned int major;
        unsigned int minor;
        PlatformId platform;
        // nt50 and nt52 are the expected IsNt50OrLater and IsNt52OrLater answers. For example, 5.1
        // is at least 5.0 but below 5.2, so it expects 1 and 0, and the 9x row 4.90 expects 0 and
        // 0 despite its minor number.
        unsigned int nt50;
        unsigned int nt52;
    } systems[] = {
        {4, 0, PlatformId::Nt, 0, 0},        {5, 0, PlatformId::Nt, 1, 0}, {5, 1, PlatformId::Nt, 1, 0},
        {5, 2, PlatformId::Nt, 1, 1},        {6, 1, PlatformId::Nt, 1, 1}, {10, 0, PlatformId::Nt, 1, 1},
        {4, 90, PlatformId::Windows9x, 0, 0},
    };
    for (const auto& system : systems) {
        UseSystem(system.major, system.minor, system.platform);
        // StartLibrary rebuilds the manager on the facts UseSystem just set. Without it, the later
        // systems would be judged by the first system's manager.
        StartLibrary();
        LCommon::OsVersionRecord record = {};
        ASSERT_NE(0, LCommon::GetOsVersionInfo(&record));
        // 148 equals the size of OSVERSIONINFOA: five 32-bit fields plus a 128-byte service-pack
        // string. Every system, 9x included, must report that size.
        EXPECT_EQ(148u, record.size);
        EXPECT_EQ(system.major, record.majorVersion);
        EXPECT_EQ(system.minor, record.minorVersion);
        EXPECT_EQ(static_cast<unsigned int>(system.platform), record.platformId);
        EXPECT_EQ(system.platform == PlatformId::Nt, LCommon::IsPlatformNt());
        EXPECT_EQ(system.nt50, Manager::Instance().IsNt50OrLater()) << system.major << "." << system.minor;
        EXPECT_EQ(system.nt52, Manager::Instance().IsNt52OrLater()) << system.major << "." << system.minor;
    }
}

TEST_F(SystemManagerTest, TheNativeNumbersWinOverTheCompatibilityAnswer)
{
    // The second argument defaults to Nt, so this is NT 10.0 with both native version functions
    // present.
    UseSystem(10, 0);
    machine.facts.buildNumber = 19045;
    LCommon::OsVersionRecord native = Probe(1);
    EXPECT_EQ(10u, native.majorVersion);
    EXPECT_EQ(19045u, native.buildNumber);
    // Without the native functions the probe reports what GetVersionExA says.
    LCommon::OsVersionRecord compatible = Probe(0);
    // 6.2 is what GetVersionExA reports on newer systems to a program that does not declare
    // support for them. This shows that useNative 0 really bypasses both native functions.
    EXPECT_EQ(6u, compatible.majorVersion);
    EXPECT_EQ(2u, compatible.minorVersion);
    machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers");
    // With RtlGetNtVersionNumbers gone, the native path must fall back to RtlGetVersion and still
    // get 10.0 build 19045, not the 6.2 answer.
    LCommon::OsVersionRecord viaRtlGetVersion = Probe(1);
    EXPECT_EQ(10u, viaRtlGetVersion.majorVersion);
    EXPECT_EQ(19045u, viaRtlGetVersion.buildNumber);
}

TEST_F(SystemManagerTest, AFailingRtlGetVersionFailsTheProbeWithoutFallback)
{
    machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers");
    // RtlGetNtVersionNumbers is made lacking first so that RtlGetVersion is the only native
    // source. Its first call then fails with access denied.
    machine.faults.FailOnCall("RtlGetVersion", 1, ERROR_ACCESS_DENIED);
    LCommon::ResetOsVersionProbe();
    LCommon::SetOsVersionProbeUseNative(1);
    // A null record is accepted. The failure shows as a zero return, and GetVersionExA is never
    // called as a fallback.
    EXPECT_EQ(0, LCommon::GetOsVersionInfo(nullptr));
    EXPECT_EQ(0u, machine.faults.CallCount("GetVersionExA"));
    // Nothing was cached: the next probe tries again.
    EXPECT_NE(0, LCommon::GetOsVersionInfo(nullptr));
}

TEST_F(SystemManagerTest, ConstructionFailuresCarryTheirLines)
{
    machine.faults.FailOnCall("GetVersionExW", 1, ERROR_INVALID_PARAMETER);
    WindowsErrorException version = CreateManagerFailing();
    // GetLine names the place in the manager's source that raised the error, so these expected
    // values must follow any edit that moves that throw.
    EXPECT_EQ(90, version.GetLine());
    // 87 is ERROR_INVALID_PARAMETER, the code armed on GetVersionExW, passed through unchanged.
    EXPECT_EQ(87u, version.GetWindowsError());
    // The signature string is in the compiler's __FUNCSIG__ style, so a change to the
    // constructor's declaration changes this text.
    EXPECT_STREQ("__cdecl LCommon::System::Manager::Manager(void)", version.GetSignature());

    // The probe looks ntdll.dll up first, then the constructor kernel32.dll.
    machine.faults.FailOnCall("GetModuleHandleW", 2, ERROR_MOD_NOT_FOUND);
    // Call 1 of GetModuleHandleW is the probe's ntdll.dll lookup and call 2 is the constructor's
    // kernel32.dll lookup. Arming call 2 therefore fails the constructor, with 126
    // (ERROR_MOD_NOT_FOUND) passed through.
    WindowsErrorException kernel = CreateManagerFailing();
    EXPECT_EQ(123, kernel.GetLine());
    EXPECT_EQ(126u, kernel.GetWindowsError());

    // A failed probe is reported with error code 1, not the system's code.
    machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers");
    machine.faults.FailOnCall("RtlGetVersion", 1, ERROR_ACCESS_DENIED);
    WindowsErrorException probe = CreateManagerFailing();
    EXPECT_EQ(107, probe.GetLine());
    // The probe's failure reaches the manager only as a zero return, so the constructor raises its
    // own code 1, not the ERROR_ACCESS_DENIED armed on RtlGetVersion.
    EXPECT_EQ(1u, probe.GetWindowsError());
}

TEST_F(SystemManagerTest, TheMachineTypeIsTheNativeOne)
{
    const struct {
        ProcessorArchitecture architecture;
        unsigned int bitness;
        Manager::MachineType type;
    } cases[] = {
        {ProcessorArchitecture::X86, 32, Manager::MachineX86},
        {ProcessorArchitecture::X64, 64, Manager::MachineX64},
        {ProcessorArchitecture::X64, 32, Manager::MachineX64},
        {ProcessorArchitecture::Ia64, 64, Manager::MachineIa64},
    };
    for (const auto& c : cases) {
        machine.facts.architecture = c.architecture;
        machine.process.bitness = c.bitness;
        // Architecture and bitness are read when the manager is built, so each case needs a fresh
        // StartLibrary.
        StartLibrary();
        EXPECT_EQ(c.type, Manager::Instance().GetMachineType());
    }
    // Without GetNativeSystemInfo a 32-bit process only sees what WOW64 shows it.
    machine.facts.architecture = ProcessorArchitecture::X64;
    machine.process.bitness = 32;
    // With GetNativeSystemInfo lacking, only the WOW64 view remains, and that view reports x86 to
    // a 32-bit process.
    machine.facts.SetFunctionLacking("GetNativeSystemInfo");
    StartLibrary();
    EXPECT_EQ(Manager::MachineX86, Manager::Instance().GetMachineType());
}

TEST_F(SystemManagerTest, RedirectionIsSwitchedOnlyUnderWow64)
{
    Manager& manager = Manager::Instance();
    // The fixture's default process is not under WOW64, so the returned state is marked
    // unsupported. Asking an unsupported state for GetState throws LMessageException.
    LPtrRef<LCommon::System::Wow64FsRedirectionState> state = manager.DisableWow64FsRedirection();
    EXPECT_FALSE(state->IsSupported());
    EXPECT_THROW(state->GetState(), LMessageException);
    manager.RestoreWow64FsRedirection(state);
    // Restoring an unsupported state must be a no-op: the call count shows the WOW64 function was
    // never reached.
    EXPECT_EQ(0u, machine.faults.CallCount("Wow64DisableWow64FsRedirection"));

    machine.process.bitness = 32;
    StartLibrary();
    // In a 32-bit process the disable call must really switch the simulated redirection off, and
    // the restore must switch it back on.
    LPtrRef<LCommon::System::Wow64FsRedirectionState> switched = Manager::Instance().DisableWow64FsRedirection();
    EXPECT_TRUE(switched->IsSupported());
    EXPECT_TRUE(machine.process.fsRedirectionDisabled);
    Manager::Instance().RestoreWow64FsRedirection(switched);
    EXPECT_FALSE(machine.process.fsRedirectionDisabled);

    // Without the pair of functions (Windows XP x64 before SP1-era updates)
    // nothing is switched.
    machine.facts.SetFunctionLacking("Wow64RevertWow64FsRedirection");
    StartLibrary();
    EXPECT_FALSE(Manager::Instance().DisableWow64FsRedirection()->IsSupported());
}

TEST_F(SystemManagerTest, AFailingWow64QueryCarriesItsLine)
{
    // The fault is armed before Instance is used, so the manager's IsWow64Process call is the
    // first one and fails with ERROR_INVALID_HANDLE.
    machine.faults.FailOnCall("IsWow64Process", 1, ERROR_INVALID_HANDLE);
    const WindowsErrorException e = RaisedBy([] { Manager::Instance().IsProcessUnderWow64(GetCurrentProcess()); });
    EXPECT_EQ(566, e.GetLine());
    EXPECT_STREQ("unsigned int __cdecl LCommon::System::Manager::IsProcessUnderWow64(void *)", e.GetSignature());
}

TEST_F(SystemManagerTest, DirectoriesAndPaths)
{
    Manager& manager = Manager::Instance();
    EXPECT_EQ(u"C:\\Windows", Text(manager.GetWindowsDirectoryW()));
    EXPECT_EQ(u"C:\\Windows\\system32", Text(manager.GetSystemDirectoryW()));
    EXPECT_EQ(u"C:\\Windows\\system32\\drivers", Text(manager.GetDriversDirectory()));
    // AppendBackslash leaves an empty string empty. It does not double a trailing backslash, and
    // it adds one to anything else.
    EXPECT_EQ(u"", Text(Manager::AppendBackslash(LUnicodeString())));
    EXPECT_EQ(u"C:\\", Text(Manager::AppendBackslash(LUnicodeString(u"C:\\"))));
    EXPECT_EQ(u"C:\\x\\", Text(Manager::AppendBackslash(LUnicodeString(u"C:\\x"))));

    machine.faults.FailOnCall("GetSystemDirectoryW", 1, ERROR_NOT_ENOUGH_MEMORY);
    // Failures of the directory queries are raised as WindowsErrorException, not turned into empty
    // paths.
    EXPECT_EQ(674, RaisedBy([&] { manager.GetSystemDirectoryW(); }).GetLine());
}

TEST_F(SystemManagerTest, AModulePathLongerThanMaxPathIsReturnedWhole)
{
    for (std::size_t length : {259u, 260u, 261u, 1000u}) {
        std::u16string path = u"C:\\" + std::u16string(length - 3, u'p');
        machine.process.SetModulePath(path);
        EXPECT_EQ(path, Text(Manager::Instance().GetProgramModulePathName())) << length;
    }
    machine.faults.FailOnCall("GetModuleFileNameW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(716, RaisedBy([] { Manager::Instance().GetProgramModulePathName(); }).GetLine());
}

TEST_F(SystemManagerTest, ArgumentsAreSplitAsWindowsSplitsThem)
{
    // Arguments are given without the program. The empty argument and the one with a trailing
    // space can survive only if the command line quotes them.
    SetArguments({u"/drv:install", u"two words", u"", u"trailing "});
    LUnicodeStringArray arguments = Manager::Instance().GetProgramArguments();
    // Five entries: the module path as argument 0, followed by the four given arguments in order.
    ASSERT_EQ(5u, arguments.Length());
    EXPECT_EQ(u"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe", Text(arguments[0]));
    EXPECT_EQ(u"/drv:install", Text(arguments[1]));
    EXPECT_EQ(u"two words", Text(arguments[2]));
    EXPECT_EQ(u"", Text(arguments[3]));
    EXPECT_EQ(u"trailing ", Text(arguments[4]));
    machine.faults.FailOnCall("CommandLineToArgvW", 1, ERROR_NOT_ENOUGH_MEMORY);
    // A failing CommandLineToArgvW is raised, not reported as an empty array.
    EXPECT_EQ(743, RaisedBy([] { Manager::Instance().GetProgramArguments(); }).GetLine());
}

TEST_F(SystemManagerTest, TheSystemTimeIsTheMachineClock)
{
    EXPECT_EQ(winsim::Clock::kDefaultSystemTime, Manager::Instance().GetSystemTime());
    // The manager must read the clock on each call and not cache the value from its start.
    machine.clock.SetSystemTime(winsim::Clock::kDefaultSystemTime + 12345670000ull);
    EXPECT_EQ(winsim::Clock::kDefaultSystemTime + 12345670000ull, Manager::Instance().GetSystemTime());
}

TEST_F(SystemManagerTest, SingletonsRefuseASecondInstance)
{
    // The fixture has already created both singletons, so a second CreateInstance of either must
    // throw.
    EXPECT_THROW(Manager::CreateInstance(), LMessageException);
    EXPECT_THROW(LCommon::Gui::HandleTable::CreateInstance(), LMessageException);
    StopLibrary();
    // After StopLibrary no manager exists: Instance throws instead of creating one, and deleting
    // an absent HandleTable throws too.
    EXPECT_THROW(Manager::Instance(), LMessageException);
    EXPECT_THROW(LCommon::Gui::HandleTable::DeleteInstance(), LMessageException);
}

TEST_F(SystemManagerTest, AMissingLateBoundFunctionFailsWithError120)
{
    machine.facts.SetFunctionLacking("GetVolumePathNameW");
    // DLL names go into the same lacking set as functions, so here the whole setupapi.dll is
    // absent.
    machine.facts.SetFunctionLacking("setupapi.dll");
    StartLibrary();
    char16_t buffer[MAX_PATH];
    // The last error is cleared first, so the 120 (ERROR_CALL_NOT_IMPLEMENTED) seen afterwards can
    // only come from the late-bound stub.
    SetLastError(0);
    EXPECT_FALSE(LCommon::System::LateBound::GetVolumePathNameW(u"C:\\Windows", buffer, MAX_PATH));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
    // Without setupapi.dll the device functions fail the same way, and the
    // class-device query answers its own failure value.
    EXPECT_EQ(INVALID_HANDLE_VALUE, LCommon::System::LateBound::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
}

}  // namespace
