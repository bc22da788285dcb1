// Which systems the installer accepts, and the redirection guard around the
// life-cycle operations.
#include <gtest/gtest.h>

#include <windows.h>

#include "drivermanagement/BaseObject.h"
#include "support/AppTest.h"
#include "support/ScriptedObject.h"
#include "TestInstaller.h"
#include "app/ExitCodes.h"

using DriverManagement::BaseObject;
using TestSupport::ScriptedObject;
using TestSupport::TestInstaller;
using Call = TestSupport::ScriptedObject::Call;
using winsim::PlatformId;
using winsim::ProcessorArchitecture;

namespace {

class PlatformCheckTest : public TestSupport::AppTest {
protected:
    // Returns the line of the refusal, or 0 when the platform is accepted.
    int CheckOn(ProcessorArchitecture architecture, unsigned int major, unsigned int minor,
                PlatformId platform = PlatformId::Nt)
    {
        machine.facts.architecture = architecture;
        machine.facts.majorVersion = major;
        machine.facts.minorVersion = minor;
        machine.facts.platformId = platform;
        if (platform != PlatformId::Nt || major < 5) {
            // Neither NT 4.0 nor the 9x family has the native version numbers.
            machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers");
            machine.facts.SetFunctionLacking("RtlGetVersion");
        }
        StartLibrary();
        TestInstaller installer(ScriptedObject::Create("components"));
        try {
            installer.CheckPlatform();
            return 0;
        } catch (const BaseObject::IncompatibleOsException& e) {
            EXPECT_STREQ("void __cdecl DriverInstaller::CheckPlatform(void)", e.GetSignature());
            EXPECT_EQ(nullptr, e.GetCause());
            return e.GetLine();
        }
    }
};

TEST_F(PlatformCheckTest, X86NeedsWindows2000OrLater)
{
    EXPECT_EQ(0, CheckOn(ProcessorArchitecture::X86, 5, 0));
    EXPECT_EQ(0, CheckOn(ProcessorArchitecture::X86, 6, 1));
    EXPECT_EQ(540, CheckOn(ProcessorArchitecture::X86, 4, 0));
    EXPECT_EQ(540, CheckOn(ProcessorArchitecture::X86, 4, 90, PlatformId::Windows9x));
}

TEST_F(PlatformCheckTest, X64NeedsServer2003OrLater)
{
    EXPECT_EQ(550, CheckOn(ProcessorArchitecture::X64, 5, 1));
    EXPECT_EQ(0, CheckOn(ProcessorArchitecture::X64, 5, 2));
    EXPECT_EQ(0, CheckOn(ProcessorArchitecture::X64, 6, 1));
    EXPECT_EQ(0, CheckOn(ProcessorArchitecture::X64, 10, 0));
}

TEST_F(PlatformCheckTest, OtherProcessorsAreRefused)
{
    EXPECT_EQ(558, CheckOn(ProcessorArchitecture::Ia64, 5, 2));
}

TEST_F(PlatformCheckTest, TheNativeVersionIsUsedNotTheCompatibilityAnswer)
{
    // Windows 10 tells GetVersionEx 6.2; the check still sees 10.0 and a
    // 32-bit process on x64 still sees the x64 machine.
    machine.process.bitness = 32;
    EXPECT_EQ(0, CheckOn(ProcessorArchitecture::X64, 10, 0));
}

TEST_F(PlatformCheckTest, InstallRefusesBeforeTouchingAnything)
{
    machine.facts.architecture = ProcessorArchitecture::X64;
    machine.facts.majorVersion = 5;
    machine.facts.minorVersion = 1;
    machine.process.bitness = 32;
    StartLibrary();
    LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
    TestInstaller installer(script);
    EXPECT_EQ(ExitCode::IncompatibleOs, installer.Install());
    EXPECT_EQ(0u, script->Calls(Call::Install));
    EXPECT_FALSE(machine.process.fsRedirectionDisabled);
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(PlatformCheckTest, A32BitProcessUnderWow64RunsTheOperationWithRedirectionOff)
{
    machine.process.bitness = 32;
    StartLibrary();
    for (Call call : {Call::Install, Call::Uninstall, Call::Remove}) {
        LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
        bool disabledDuringOperation = false;
        script->Throws(call, [&] { disabledDuringOperation = machine.process.fsRedirectionDisabled; });
        script->Returns(DriverManagement::InstallResult::Installed);
        script->Returns(DriverManagement::UninstallResult::Removed);
        script->Returns(DriverManagement::RemoveResult::Removed);
        TestInstaller installer(script);
        int exitCode = call == Call::Install ? installer.Install()
                       : call == Call::Uninstall ? installer.Uninstall()
                                                 : installer.Remove();
        EXPECT_EQ(0, exitCode);
        EXPECT_TRUE(disabledDuringOperation);
        EXPECT_FALSE(machine.process.fsRedirectionDisabled);
    }
}

TEST_F(PlatformCheckTest, AttachAndDetachRunWithoutTheGuard)
{
    machine.process.bitness = 32;
    StartLibrary();
    LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
    bool disabled = true;
    script->Throws(Call::AttachReference, [&] { disabled = machine.process.fsRedirectionDisabled; });
    TestInstaller installer(script);
    EXPECT_EQ(0, installer.Attach());
    EXPECT_FALSE(disabled);
}

TEST_F(PlatformCheckTest, A64BitProcessIsNeverRedirected)
{
    LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
    script->Returns(DriverManagement::InstallResult::AlreadyUpToDate);
    TestInstaller installer(script);
    // Switching redirection off would fail on a 64-bit process; the guard
    // must not try.
    machine.faults.FailOnCall("Wow64DisableWow64FsRedirection", 1, ERROR_INVALID_FUNCTION);
    EXPECT_EQ(0, installer.Install());
    EXPECT_FALSE(machine.process.fsRedirectionDisabled);
}

TEST_F(PlatformCheckTest, FailingToSwitchOrRestoreRedirectionIsReported)
{
    machine.process.bitness = 32;
    StartLibrary();
    LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
    script->Returns(DriverManagement::RemoveResult::Removed);
    TestInstaller installer(script);

    machine.faults.FailOnCall("Wow64DisableWow64FsRedirection", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(8, installer.Remove());
    EXPECT_EQ(0u, script->Calls(Call::Remove));
    ASSERT_EQ(1u, MessageBoxCount());
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("Line: 583\nError Code: 8\n"));

    machine.faults.FailOnCall("Wow64RevertWow64FsRedirection", 1, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(87, installer.Remove());
    EXPECT_EQ(2u, script->Calls(Call::Remove));  // the removal, then its check by effect
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("Line: 602\nError Code: 87\n"));
}

TEST_F(PlatformCheckTest, ARestoreFailureDuringAnExceptionKeepsTheFirstException)
{
    machine.process.bitness = 32;
    StartLibrary();
    LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
    script->Throws(Call::Uninstall,
                   ScriptedObject::Raising(BaseObject::UsageConflictException("void __cdecl T(void)", 1)));
    TestInstaller installer(script);
    machine.faults.FailOnCall("Wow64RevertWow64FsRedirection", 1, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ExitCode::UsageConflict, installer.Uninstall());
}

}  // namespace
