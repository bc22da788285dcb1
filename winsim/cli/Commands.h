// The winsim commands. Each takes the words after its name and answers the
// exit status: 0 done, 1 not done (CommandError), 2 bad usage (UsageError).
#pragma once

#include <string>
#include <vector>

namespace winsim {
namespace Cli {

using Words = std::vector<std::string>;

struct Command {
    const char* name;     // one or two words: "reboot", "reg query"
    const char* summary;  // one line for the overview
    const char* help;     // the full text of --help
    int (*run)(const Words& words);
};

// Every command, in the order the overview lists them.
const std::vector<Command>& AllCommands();

int RunNew(const Words& words);
int RunSystem(const Words& words);
int RunInfo(const Words& words);
int RunReboot(const Words& words);
int RunRegQuery(const Words& words);
int RunRegAdd(const Words& words);
int RunRegDelete(const Words& words);
int RunScQuery(const Words& words);
int RunScQc(const Words& words);
int RunScStart(const Words& words);
int RunScStop(const Words& words);
int RunScDelete(const Words& words);
int RunDir(const Words& words);
int RunPut(const Words& words);
int RunMkdir(const Words& words);
int RunDelete(const Words& words);
int RunLock(const Words& words);
int RunUnlock(const Words& words);
int RunDrive(const Words& words);
int RunShare(const Words& words);
int RunSubst(const Words& words);
int RunProcess(const Words& words);
int RunEnv(const Words& words);
int RunFault(const Words& words);
int RunClock(const Words& words);
int RunLog(const Words& words);

}  // namespace Cli
}  // namespace winsim
