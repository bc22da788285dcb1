// The process entry and the dispatcher, run as the installer runs: a command
// line on a fresh machine, WinMain, an exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/ExitCodes.h"
#include "support/TestMachine.h"
#include "system/OsVersion.h"

namespace {

class EntryTest : public MachineTest {
protected:
    EntryTest() { LCommon::ResetOsVersionProbe(); }

    int Run(const std::vector<std::u16string>& arguments)
    {
        SetArguments(arguments);
        LCommon::ResetOsVersionProbe();
        return WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
    }
};

TEST_F(EntryTest, BadUsageIsMinus201)
{
    EXPECT_EQ(ExitCode::BadUsage, Run({}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u""}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:install", u"extra"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:install "}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u" /drv:install"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"drv:install"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:instal"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:installx"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/eventlog:register", u""}));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(EntryTest, OnlyAsciiLettersFoldInCommandWords)
{
    // U+0130 (capital I with dot) and U+0131 (dotless i) fold to 'i' only
    // under locale rules; the command words never use them.
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/DRV:\u0130NSTALL"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:\u0131nstall"}));
}

TEST_F(EntryTest, BadUsageCreatesNothing)
{
    // Reading the module path is the first thing creating the installer does;
    // failing it would turn the answer into ExitCode::Failure.
    machine.faults.FailOnCall("GetModuleFileNameW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:install", u"extra"}));
    EXPECT_EQ(ExitCode::BadUsage, Run({u"/drv:remove", u"/drv:remove"}));
}

TEST_F(EntryTest, CommandWordsMatchWithoutRegardToAsciiCase)
{
    // Install on an IA-64 machine ends in the platform check (IncompatibleOs): only
    // the install command makes it.
    machine.facts.architecture = winsim::ProcessorArchitecture::Ia64;
    EXPECT_EQ(ExitCode::IncompatibleOs, Run({u"/drv:install"}));
    EXPECT_EQ(ExitCode::IncompatibleOs, Run({u"/DRV:INSTALL"}));
    EXPECT_EQ(ExitCode::IncompatibleOs, Run({u"/Drv:Install"}));
    EXPECT_NE(ExitCode::IncompatibleOs, Run({u"/drv:uninstall"}));
    EXPECT_NE(ExitCode::BadUsage, Run({u"/DRV:UNINSTALL"}));
    EXPECT_NE(ExitCode::BadUsage, Run({u"/Drv:Remove"}));
    EXPECT_NE(ExitCode::BadUsage, Run({u"/drv:ATTACH"}));
    EXPECT_NE(ExitCode::BadUsage, Run({u"/drv:detach"}));
    EXPECT_NE(ExitCode::BadUsage, Run({u"/EventLog:Register"}));
    // On a machine without the drivers, attach and detach report the missing
    // driver: proof that those command words, too, reached their commands.
    ASSERT_FALSE(MessageBoxes().empty());
    for (const winsim::MessageBoxRecord& box : MessageBoxes()) {
        EXPECT_NE(box.text.find(u"ObjectNotFoundException"), std::u16string::npos);
    }
}

TEST_F(EntryTest, AFailedVersionProbeEndsStartUpWithMinus200)
{
    machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers");
    machine.faults.FailOnCall("RtlGetVersion", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ExitCode::Failure, Run({u"/drv:install"}));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(EntryTest, AFailingSystemManagerEndsStartUpWithMinus200)
{
    machine.faults.FailOnCall("GetVersionExW", 1, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ExitCode::Failure, Run({u"/drv:install"}));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(EntryTest, UnreadableArgumentsEndWithMinus200)
{
    machine.faults.FailOnCall("CommandLineToArgvW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ExitCode::Failure, Run({u"/drv:install"}));
    // The library was shut down: the next run starts it again cleanly.
    EXPECT_EQ(ExitCode::BadUsage, Run({}));
}

TEST_F(EntryTest, AFailureWhileCreatingTheInstallerIsMinus200WithoutReport)
{
    machine.faults.FailOnCall("GetModuleFileNameW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ExitCode::Failure, Run({u"/drv:attach"}));
    EXPECT_TRUE(MessageBoxes().empty());
    // The instance was never stored, so the next command can create one.
    machine.facts.architecture = winsim::ProcessorArchitecture::Ia64;
    EXPECT_EQ(ExitCode::IncompatibleOs, Run({u"/drv:install"}));
}

}  // namespace
