#include "app/CommandDispatcher.h"

#include "app/DriverInstaller.h"
#include "app/EventLogRegistration.h"
#include "app/ExitCodes.h"
#include "app/MessageFilePath.h"
#include "base/LUnicodeStringArray.h"
#include "system/Manager.h"

namespace {

typedef int (DriverInstaller::*DriverCommand)();

struct CommandEntry {
    const char16_t* word;
    DriverCommand command;  // null: the event-log registration
};

const CommandEntry kCommands[] = {
    {u"/drv:install", &DriverInstaller::Install},
    {u"/drv:uninstall", &DriverInstaller::Uninstall},
    {u"/drv:remove", &DriverInstaller::Remove},
    {u"/drv:attach", &DriverInstaller::Attach},
    {u"/drv:detach", &DriverInstaller::Detach},
    {u"/eventlog:register", nullptr},
};

int RunDriverCommand(DriverCommand command)
{
    DriverInstaller::CreateInstance();
    int result = (DriverInstaller::Instance().*command)();
    DriverInstaller::DeleteInstance();
    return result;
}

}  // namespace

bool IsCommandWord(const LUnicodeString& argument, const char16_t* commandWord)
{
    return argument.EqualsNoCase(LUnicodeString(commandWord));
}

int RunDispatcher()
{
    LCommon::System::Manager& manager = LCommon::System::Manager::Instance();
    LUnicodeStringArray arguments = manager.GetProgramArguments();
    if (arguments.Length() < 2 || arguments[1].Length() == 0) {
        return ExitCode::BadUsage;
    }
    for (const CommandEntry& entry : kCommands) {
        if (!IsCommandWord(arguments[1], entry.word)) {
            continue;
        }
        if (arguments.Length() != 2) {
            return ExitCode::BadUsage;
        }
        if (entry.command) {
            return RunDriverCommand(entry.command);
        }
        return RegisterEventLogSource(BuildMessageFilePath());
    }
    return ExitCode::BadUsage;
}
