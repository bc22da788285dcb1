#include "app/CommandExit.h"

#include <windows.h>

#include "app/DriverInstaller.h"
#include "app/ExitCodes.h"
#include "base/Assert.h"
#include "base/SystemErrorException.h"
#include "drivermanagement/BaseObject.h"

using DriverManagement::BaseObject;
using LCommon::System::WindowsErrorException;

namespace {

using namespace ExitCode;

const unsigned int kMostResults = 6;

// One command: the conditions it answers with their own code instead of
// reporting them, and the exit code of each value of its result enumeration.
struct CommandRow {
    DriverCommand command;
    bool answersReboot;    // BaseObject::NeedRebootImmediatelyException: RebootNeeded
    bool answersConflict;  // BaseObject::UsageConflictException: UsageConflict
    bool answersOs;        // BaseObject::IncompatibleOsException: IncompatibleOs
    bool answersSafeBoot;  // Windows error 1084 (ERROR_NOT_SAFEBOOT_SERVICE): NotSafeBootService
    unsigned int resultCount;
    int results[kMostResults];
};

// Results by value: InstallResult, UninstallResult, RemoveResult; attach and
// detach have none but success. Access denied (Windows error 5) is
// AccessDenied in every command.
const CommandRow kCommands[] = {
    // command                 reboot conflict os     safe   count  results, by value
    {DriverCommand::Install,   true,  true,  true,  true,  5, {Success, RebootNeeded, Success, RebootNeeded, Success}},
    {DriverCommand::Uninstall, false, true,  false, false, 6,
     {Success, RebootNeeded, PartlyRemoved, PartlyRemovedRebootNeeded, PartlyRemoved, Success}},
    {DriverCommand::Remove,    false, true,  false, false, 3, {Success, RebootNeeded, Success}},
    {DriverCommand::Attach,    false, false, false, false, 1, {Success}},
    {DriverCommand::Detach,    false, false, false, false, 1, {Success}},
};

const CommandRow& RowOf(DriverCommand command)
{
    for (const CommandRow& row : kCommands) {
        if (row.command == command) {
            return row;
        }
    }
    L_UNREACHABLE();
}

int Reported(const LBaseException& exception)
{
    DriverInstaller::ShowFatalError(&exception);
    return Failure;
}

// The condition's own code where the command answers it, else a report.
int Answered(bool answers, int code, const LBaseException& exception)
{
    return answers ? code : Reported(exception);
}

}  // namespace

int RunForExitCode(DriverCommand command, const std::function<unsigned int()>& body)
{
    const CommandRow& row = RowOf(command);
    try {
        const unsigned int result = body();
        if (result >= row.resultCount) {
            L_UNREACHABLE();
        }
        return row.results[result];
    } catch (const BaseObject::NeedRebootImmediatelyException& condition) {
        return Answered(row.answersReboot, RebootNeeded, condition);
    } catch (const BaseObject::UsageConflictException& condition) {
        return Answered(row.answersConflict, UsageConflict, condition);
    } catch (const BaseObject::IncompatibleOsException& condition) {
        return Answered(row.answersOs, IncompatibleOs, condition);
    } catch (const DriverManagement::BaseException& failure) {
        return Reported(failure);
    } catch (const WindowsErrorException& error) {
        const unsigned int code = error.GetWindowsError();
        if (code == ERROR_ACCESS_DENIED) {
            return AccessDenied;
        }
        if (code == ERROR_NOT_SAFEBOOT_SERVICE && row.answersSafeBoot) {
            return NotSafeBootService;
        }
        DriverInstaller::ShowFatalError(&error);
        return static_cast<int>(code);
    }
}
