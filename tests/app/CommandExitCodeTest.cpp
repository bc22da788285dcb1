// Every row of the exit-code table: each driver command run on a component set
// whose results and exceptions the test chooses.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/DriverInstaller.h"
#include "base/LMessageException.h"
#include "base/SystemErrorException.h"
#include "support/AppTest.h"
#include "support/ScriptedObject.h"
#include "TestInstaller.h"
#include "app/ExitCodes.h"

using DriverManagement::BaseObject;
using DriverManagement::InstallResult;
using DriverManagement::RemoveResult;
using DriverManagement::UninstallResult;
using LCommon::System::WindowsErrorException;
using TestSupport::ScriptedObject;
using TestSupport::TestInstaller;
using Call = TestSupport::ScriptedObject::Call;

namespace {

// The numbers are the contract with the setups and launchers that start the
// installer: the names must never change them.
static_assert(ExitCode::Success == 0 && ExitCode::PartlyRemoved == -1 && ExitCode::RebootNeeded == -100 &&
                  ExitCode::PartlyRemovedRebootNeeded == -101 && ExitCode::Failure == -200 &&
                  ExitCode::BadUsage == -201 && ExitCode::IncompatibleOs == -202 && ExitCode::AccessDenied == -203 &&
                  ExitCode::UsageConflict == -204 && ExitCode::NotSafeBootService == -205 &&
                  static_cast<unsigned int>(ExitCode::RegistryFailure) == 0xC0000001u,
              "the exit codes the installer documents");

enum class Command { Install, Uninstall, Remove, Attach, Detach };

Call OperationOf(Command command)
{
    switch (command) {
    case Command::Install: return Call::Install;
    case Command::Uninstall: return Call::Uninstall;
    case Command::Remove: return Call::Remove;
    case Command::Attach: return Call::AttachReference;
    case Command::Detach: return Call::DetachReference;
    }
    return Call::Install;
}

class CommandExitCodeTest : public TestSupport::AppTest {
protected:
    int Run(Command command, LPtrRef<ScriptedObject> script)
    {
        TestInstaller installer(script);
        switch (command) {
        case Command::Install: return installer.Install();
        case Command::Uninstall: return installer.Uninstall();
        case Command::Remove: return installer.Remove();
        case Command::Attach: return installer.Attach();
        case Command::Detach: return installer.Detach();
        }
        return 0;
    }

    template <class E>
    int RunThrowing(Command command, const E& exception)
    {
        LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
        script->Throws(OperationOf(command), ScriptedObject::Raising(exception));
        return Run(command, script);
    }
};

const char kSig[] = "void __cdecl Test::Raise(void)";

TEST_F(CommandExitCodeTest, InstallMapsEveryResult)
{
    const struct {
        unsigned int result;
        int exitCode;
    } rows[] = {{0, 0}, {1, ExitCode::RebootNeeded}, {2, 0}, {3, ExitCode::RebootNeeded}, {4, 0}};
    for (const auto& row : rows) {
        LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
        script->Returns(static_cast<InstallResult>(row.result));
        EXPECT_EQ(row.exitCode, Run(Command::Install, script)) << "result " << row.result;
        EXPECT_EQ(1u, script->Calls(Call::Install));
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, UninstallMapsEveryResult)
{
    const struct {
        unsigned int result;
        int exitCode;
    } rows[] = {{0, 0},
                {1, ExitCode::RebootNeeded},
                {2, ExitCode::PartlyRemoved},
                {3, ExitCode::PartlyRemovedRebootNeeded},
                {4, ExitCode::PartlyRemoved},
                {5, 0}};
    for (const auto& row : rows) {
        LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
        script->Returns(static_cast<UninstallResult>(row.result));
        EXPECT_EQ(row.exitCode, Run(Command::Uninstall, script)) << "result " << row.result;
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, RemoveMapsEveryResult)
{
    const struct {
        unsigned int result;
        int exitCode;
    } rows[] = {{0, 0}, {1, ExitCode::RebootNeeded}, {2, 0}};
    for (const auto& row : rows) {
        LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
        script->Returns(static_cast<RemoveResult>(row.result));
        EXPECT_EQ(row.exitCode, Run(Command::Remove, script)) << "result " << row.result;
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

// A component set whose removals answer the given results in turn.
class RemovalPasses : public DriverManagement::BaseIndependedComplexObject {
public:
    explicit RemovalPasses(std::vector<unsigned int> answers) : m_answers(std::move(answers)) {}
    UninstallResult Uninstall(unsigned int) override { return static_cast<UninstallResult>(m_answers.at(m_calls++)); }
    RemoveResult Remove(unsigned int) override { return static_cast<RemoveResult>(m_answers.at(m_calls++)); }
    std::size_t Calls() const { return m_calls; }

private:
    std::vector<unsigned int> m_answers;
    std::size_t m_calls = 0;
};

// An answer that nothing stays is checked by a second removal, whose answer
// folds in; an answer that says what stays is final.
TEST_F(CommandExitCodeTest, ARemovalClaimingNothingStaysIsTakenOnceMoreAndBothAnswersFold)
{
    const struct {
        Command command;
        std::vector<unsigned int> answers;
        int exitCode;
    } rows[] = {
        {Command::Uninstall, {5, 0}, ExitCode::Success},         // a part missed as absent, then removed
        {Command::Uninstall, {0, 1}, ExitCode::RebootNeeded},
        {Command::Uninstall, {1, 5}, ExitCode::RebootNeeded},
        {Command::Uninstall, {5, 5}, ExitCode::Success},
        {Command::Uninstall, {0, 4}, ExitCode::PartlyRemoved},   // another holder came in between
        {Command::Uninstall, {2}, ExitCode::PartlyRemoved},
        {Command::Uninstall, {3}, ExitCode::PartlyRemovedRebootNeeded},
        {Command::Uninstall, {4}, ExitCode::PartlyRemoved},
        {Command::Remove, {2, 0}, ExitCode::Success},
        {Command::Remove, {0, 1}, ExitCode::RebootNeeded},
        {Command::Remove, {1, 2}, ExitCode::RebootNeeded},
        {Command::Remove, {2, 2}, ExitCode::Success},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        LPtrRef<RemovalPasses> passes(new RemovalPasses(row.answers));
        TestInstaller installer{LPtrRef<DriverManagement::BaseIndependedComplexObject>(passes)};
        const int exitCode = row.command == Command::Uninstall ? installer.Uninstall() : installer.Remove();
        EXPECT_EQ(row.exitCode, exitCode);
        EXPECT_EQ(row.answers.size(), passes->Calls());
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, AttachAndDetachAnswerZeroWhenTheyComplete)
{
    LPtrRef<ScriptedObject> script = ScriptedObject::Create("components");
    EXPECT_EQ(0, Run(Command::Attach, script));
    EXPECT_EQ(0, Run(Command::Detach, script));
    EXPECT_EQ(1u, script->Calls(Call::AttachReference));
    EXPECT_EQ(1u, script->Calls(Call::DetachReference));
}

TEST_F(CommandExitCodeTest, AResultOutsideItsEnumerationEscapesAsUnreachablePoint)
{
    struct Case {
        Command command;
        LPtrRef<ScriptedObject> script;
    };
    LPtrRef<ScriptedObject> install = ScriptedObject::Create("install");
    install->Returns(static_cast<InstallResult>(5));
    LPtrRef<ScriptedObject> uninstall = ScriptedObject::Create("uninstall");
    uninstall->Returns(static_cast<UninstallResult>(6));
    LPtrRef<ScriptedObject> remove = ScriptedObject::Create("remove");
    remove->Returns(static_cast<RemoveResult>(3));
    for (const Case& c : {Case{Command::Install, install}, Case{Command::Uninstall, uninstall},
                          Case{Command::Remove, remove}}) {
        try {
            Run(c.command, c.script);
            ADD_FAILURE() << c.script->Name() << ": no exception";
        } catch (const LMessageException& e) {
            EXPECT_STREQ("Assertion failed, Unreachable point", e.GetMessage());
        }
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, InstallCatchesTheObjectModelConditionsQuietly)
{
    EXPECT_EQ(ExitCode::RebootNeeded,
              RunThrowing(Command::Install, BaseObject::NeedRebootImmediatelyException(kSig, 1)));
    EXPECT_EQ(ExitCode::UsageConflict, RunThrowing(Command::Install, BaseObject::UsageConflictException(kSig, 2)));
    EXPECT_EQ(ExitCode::IncompatibleOs, RunThrowing(Command::Install, BaseObject::IncompatibleOsException(kSig, 3)));
    EXPECT_EQ(0u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, AnyOtherObjectModelFailureIsReportedAsMinus200)
{
    for (Command command : {Command::Install, Command::Uninstall, Command::Remove, Command::Attach, Command::Detach}) {
        EXPECT_EQ(ExitCode::Failure, RunThrowing(command, BaseObject::SafeModeDetectedException(kSig, 4)));
        EXPECT_EQ(ExitCode::Failure, RunThrowing(command, DriverManagement::BaseException(kSig, 5)));
    }
    EXPECT_EQ(10u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, OnlyInstallUninstallAndRemoveMapAUsageConflict)
{
    EXPECT_EQ(ExitCode::UsageConflict, RunThrowing(Command::Uninstall, BaseObject::UsageConflictException(kSig, 1)));
    EXPECT_EQ(ExitCode::UsageConflict, RunThrowing(Command::Remove, BaseObject::UsageConflictException(kSig, 1)));
    EXPECT_EQ(0u, MessageBoxCount());
    EXPECT_EQ(ExitCode::Failure, RunThrowing(Command::Attach, BaseObject::UsageConflictException(kSig, 1)));
    EXPECT_EQ(ExitCode::Failure, RunThrowing(Command::Detach, BaseObject::UsageConflictException(kSig, 1)));
    EXPECT_EQ(2u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, RebootAndOsConditionsOutsideInstallAreReported)
{
    for (Command command : {Command::Uninstall, Command::Remove, Command::Attach, Command::Detach}) {
        EXPECT_EQ(ExitCode::Failure, RunThrowing(command, BaseObject::NeedRebootImmediatelyException(kSig, 1)));
        EXPECT_EQ(ExitCode::Failure, RunThrowing(command, BaseObject::IncompatibleOsException(kSig, 1)));
    }
    EXPECT_EQ(8u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, AccessDeniedIsMinus203WithoutReportInEveryCommand)
{
    for (Command command : {Command::Install, Command::Uninstall, Command::Remove, Command::Attach, Command::Detach}) {
        EXPECT_EQ(ExitCode::AccessDenied, RunThrowing(command, WindowsErrorException(kSig, 6, ERROR_ACCESS_DENIED)));
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, NotSafeBootServiceIsMinus205OnlyForInstall)
{
    EXPECT_EQ(ExitCode::NotSafeBootService,
              RunThrowing(Command::Install, WindowsErrorException(kSig, 7, ERROR_NOT_SAFEBOOT_SERVICE)));
    EXPECT_EQ(0u, MessageBoxCount());
    for (Command command : {Command::Uninstall, Command::Remove, Command::Attach, Command::Detach}) {
        EXPECT_EQ(1084, RunThrowing(command, WindowsErrorException(kSig, 7, ERROR_NOT_SAFEBOOT_SERVICE)));
    }
    EXPECT_EQ(4u, MessageBoxCount());
}

TEST_F(CommandExitCodeTest, AnyOtherWindowsErrorIsReportedAndBecomesTheExitCode)
{
    for (Command command : {Command::Install, Command::Uninstall, Command::Remove, Command::Attach, Command::Detach}) {
        EXPECT_EQ(32, RunThrowing(command, WindowsErrorException(kSig, 8, ERROR_SHARING_VIOLATION)));
    }
    ASSERT_EQ(5u, MessageBoxCount());
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("Error Code: 32\n"));
}

TEST_F(CommandExitCodeTest, OtherSystemFailuresAreNotCaughtByTheCommands)
{
    for (Command command : {Command::Install, Command::Uninstall, Command::Remove, Command::Attach, Command::Detach}) {
        EXPECT_THROW(RunThrowing(command, LMessageException(nullptr, kSig, 9, "registry")), LMessageException);
        EXPECT_THROW(RunThrowing(command, LCommon::System::SystemErrorException(nullptr, kSig, 9, 0xC0000022u)),
                     LCommon::System::SystemErrorException);
    }
    EXPECT_EQ(0u, MessageBoxCount());
}

}  // namespace
