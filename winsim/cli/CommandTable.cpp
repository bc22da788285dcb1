// The list of commands with their help texts.
#include "Commands.h"

namespace winsim {
namespace Cli {

const std::vector<Command>& AllCommands()
{
    static const std::vector<Command> commands = {
        {"new", "make a machine folder",
         "usage: winsim new DIR [--arch x86|x64|ia64] [--version MAJOR.MINOR[.BUILD]]\n"
         "                      [--platform nt|9x] [--process 32|64] [--user admin|standard] [--force]\n"
         "\n"
         "Makes a default machine in DIR (which must not exist, or be empty): Windows NT 6.1.7601\n"
         "on x64, a 64-bit process, an administrator, drive C: with C:\\Windows\\system32\\drivers,\n"
         "and the registry every Windows has. The options change the system; an older version\n"
         "also lacks the late-bound functions that version did not have. Without a build the\n"
         "version's release build is taken. --platform 9x means x86 and 4.10 unless given.\n"
         "--force replaces a machine that DIR already holds.\n",
         RunNew},
        {"system", "change the system facts of a machine",
         "usage: winsim system DIR [--arch x86|x64|ia64] [--version MAJOR.MINOR[.BUILD]]\n"
         "                         [--platform nt|9x] [--process 32|64] [--user admin|standard]\n"
         "\n"
         "Changes what `winsim new` set. A new version or platform also sets which late-bound\n"
         "functions the system lacks.\n",
         RunSystem},
        {"info", "show a machine's system, process, clock, volumes and faults",
         "usage: winsim info DIR\n"
         "\n"
         "Shows the system facts, how the program's process starts, the clock, the volumes and\n"
         "DOS devices, the renames and deletions waiting for the next boot, and armed faults.\n",
         RunInfo},
        {"reboot", "restart a machine",
         "usage: winsim reboot DIR\n"
         "\n"
         "Restarts the machine: the pending renames and deletions run, every driver unloads,\n"
         "SUBST drives and volatile registry keys go, services marked for deletion disappear,\n"
         "the tick count starts again, and then the boot-, system- and automatic-start\n"
         "services start in Windows' order.\n",
         RunReboot},
        {"reg query", "show registry keys and values as Windows reg query does",
         "usage: winsim reg query DIR KEY [/v NAME | /ve] [/s]\n"
         "\n"
         "KEY starts with HKLM, HKCU, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. Shows the\n"
         "key's values and then its subkeys; /v shows one value, /ve the default value,\n"
         "/s every key below as well. Exit status 1 when the key or value does not exist.\n",
         RunRegQuery},
        {"reg add", "add a registry key or value",
         "usage: winsim reg add DIR KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
         "\n"
         "Creates KEY (and what is missing above it) and, with /v or /ve, sets the value.\n"
         "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings separated by \\0),\n"
         "REG_DWORD, REG_QWORD (decimal or 0x hexadecimal), REG_BINARY or REG_NONE\n"
         "(hexadecimal bytes such as 0a1b2c). An existing value is replaced; /f is accepted\n"
         "as reg takes it.\n",
         RunRegAdd},
        {"reg delete", "delete a registry key or value",
         "usage: winsim reg delete DIR KEY [/v NAME | /ve | /va] [/f]\n"
         "\n"
         "Deletes KEY with everything below it, or with /v the value NAME, /ve the default\n"
         "value, /va every value of the key.\n",
         RunRegDelete},
        {"sc query", "show a service's state as Windows sc query does",
         "usage: winsim sc query DIR NAME\n"
         "\n"
         "Shows the service's type, state, accepted controls and exit codes in the layout of\n"
         "Windows' sc query. Exit status 1 when there is no such service.\n",
         RunScQuery},
        {"sc qc", "show a service's configuration as Windows sc qc does",
         "usage: winsim sc qc DIR NAME\n"
         "\n"
         "Shows the service's configuration (type, start type, error control, image path,\n"
         "group, tag, display name, dependencies, account) in the layout of Windows' sc qc.\n",
         RunScQc},
        {"sc start", "start a service",
         "usage: winsim sc start DIR NAME\n"
         "\n"
         "Starts the service (a driver loads its image and makes its devices) as an\n"
         "administrator would; armed faults are left for the programs that run later.\n",
         RunScStart},
        {"sc stop", "stop a service",
         "usage: winsim sc stop DIR NAME\n",
         RunScStop},
        {"sc delete", "mark a service for deletion",
         "usage: winsim sc delete DIR NAME\n"
         "\n"
         "The service goes once it is stopped (a running driver: at the next reboot).\n",
         RunScDelete},
        {"dir", "list a folder of the machine",
         "usage: winsim dir DIR PATH\n"
         "\n"
         "Lists the folder PATH (or the one file) with attributes (R read-only, H hidden,\n"
         "S system, D directory, A archive), the three times, sizes and images in use.\n"
         "PATH is a full Windows path; / may stand for \\.\n",
         RunDir},
        {"put", "put a file on the machine",
         "usage: winsim put DIR PATH [--from HOSTFILE | --text TEXT] [--size BYTES]\n"
         "                           [--attributes RHSA] [--time TIME]\n"
         "\n"
         "Writes the file PATH (folders on the way are made) with the bytes of HOSTFILE, the\n"
         "UTF-8 TEXT, or nothing; --size makes it that long (zeros after the bytes given).\n"
         "--attributes sets R, H, S, A (or none with \"\"); --time sets the three times\n"
         "(such as 2020-01-01T12:00:00Z, else the machine's clock). An image in use is refused.\n",
         RunPut},
        {"mkdir", "make a folder on the machine",
         "usage: winsim mkdir DIR PATH\n"
         "\n"
         "Makes the folder PATH and the folders on the way.\n",
         RunMkdir},
        {"delete", "delete a file or folder of the machine",
         "usage: winsim delete DIR PATH [--recursive]\n"
         "\n"
         "Deletes the file or the empty folder PATH; --recursive deletes a folder with what it\n"
         "holds. An image in use is refused (see unlock).\n",
         RunDelete},
        {"lock", "mark a file as an image in use",
         "usage: winsim lock DIR PATH\n"
         "\n"
         "Marks the file as an image in use, as a loaded driver's or running program's file:\n"
         "it cannot be deleted or written until unlocked or the next reboot.\n",
         RunLock},
        {"unlock", "take one in-use mark off a file",
         "usage: winsim unlock DIR PATH\n",
         RunUnlock},
        {"drive", "add a drive",
         "usage: winsim drive DIR LETTER: TYPE [--label LABEL]\n"
         "\n"
         "Adds a drive of TYPE fixed, removable, cdrom, ramdisk or none (a letter without a\n"
         "medium). A drive keeps the type it was added with; --label alone relabels one.\n",
         RunDrive},
        {"share", "add a network share",
         "usage: winsim share DIR \\\\SERVER\\SHARE [LETTER:]\n"
         "\n"
         "Adds a share reached by its UNC path and, with a letter, mapped to that drive.\n",
         RunShare},
        {"subst", "substitute a drive letter for a folder",
         "usage: winsim subst DIR LETTER: PATH\n"
         "       winsim subst DIR LETTER: /d\n"
         "\n"
         "As SUBST: LETTER: stands for the folder PATH until /d or the next reboot.\n",
         RunSubst},
        {"process", "show or change how the program's process starts",
         "usage: winsim process DIR [--module PATH] [--bitness 32|64] [--directory PATH]\n"
         "                          [--debugger yes|no]\n"
         "\n"
         "The program's own file (the path it is started from), whether it runs as a 32- or\n"
         "64-bit process, its current directory and whether a debugger is attached.\n",
         RunProcess},
        {"env", "show or change environment variables",
         "usage: winsim env DIR [NAME [VALUE]] [--delete NAME]\n"
         "\n"
         "Without NAME lists the variables; with NAME shows one, with VALUE sets it.\n",
         RunEnv},
        {"fault", "make a function fail, or end the program there",
         "usage: winsim fault DIR FUNCTION CALL ERROR [--every]\n"
         "       winsim fault DIR FUNCTION CALL crash|powerloss\n"
         "       winsim fault DIR [--clear]\n"
         "\n"
         "The CALL-th call of FUNCTION from now on (1 = the next, counted across runs) fails\n"
         "with the Windows error ERROR (decimal or 0x hexadecimal); with --every that call\n"
         "and every later one. With crash the program's process ends at that call instead\n"
         "(killed: the call and nothing after it happens, the machine keeps what was written);\n"
         "with powerloss the machine also restarts. Without FUNCTION lists the armed faults;\n"
         "--clear disarms all.\n",
         RunFault},
        {"clock", "show or move the virtual clock",
         "usage: winsim clock DIR [--advance MILLISECONDS] [--set TIME]\n"
         "\n"
         "Shows the machine's time and tick count; --advance moves both on, --set sets the\n"
         "time (such as 2021-06-01T08:00:00Z).\n",
         RunClock},
        {"log", "show what happened on a machine",
         "usage: winsim log DIR\n"
         "\n"
         "Shows the message boxes shown, the programs started (with their command lines and\n"
         "exit codes) and the debug breaks taken, oldest first.\n",
         RunLog},
    };
    return commands;
}

}  // namespace Cli
}  // namespace winsim
