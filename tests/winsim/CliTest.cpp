// The winsim command through its binary: making, arranging and inspecting
// machine folders, its refusals, and the host installer run on a folder.
#include <winsim/MachineFolder.h>

#include <gtest/gtest.h>

#include "PersistenceSupport.h"
#include "overlay/CommandRun.h"

namespace {

using OverlayTests::CommandResult;
using OverlayTests::RunCommand;
using OverlayTests::ScratchDirectory;
using PersistenceTests::ReadHostFile;
using PersistenceTests::FolderSnapshot;

class CliTest : public ::testing::Test {
protected:
    // The folder path is only a name inside the scratch directory. No machine exists there until a
    // test runs new. m_scratch must stay declared before m_machine, because members are built in
    // declaration order and this initializer reads it.
    CliTest() : m_machine(m_scratch.Path("m")) {}

    CommandResult Winsim(std::vector<std::string> arguments)
    {
        // The test passes only the command's own words. The binary path from QM_WINSIM_CLI is
        // inserted as the first word.
        arguments.insert(arguments.begin(), QM_WINSIM_CLI);
        return RunCommand(arguments);
    }

    // Runs a command that must succeed and answers its output.
    std::string Ok(const std::vector<std::string>& arguments)
    {
        CommandResult result = Winsim(arguments);
        // EXPECT_EQ is non-fatal, so a failing command still returns its output. The stderr text
        // goes into the failure message.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    CommandResult Installer(const std::string& folder, const std::string& command)
    {
        // env sets WINSIM_MACHINE only for the installer process, which is how the run is pointed
        // at the folder.
        return RunCommand({"env", "WINSIM_MACHINE=" + folder, QM_INSTALLER, command});
    }

    ScratchDirectory m_scratch;
    std::string m_machine;
};

TEST_F(CliTest, NewMachineShowsItsServicesKeyAsRegQueryDoes)
{
    // A plain new with no options describes its default machine in one line: NT 6.1.7601 on x64, a
    // 64-bit process, an administrator.
    EXPECT_EQ(Ok({"new", m_machine}),
              "A new machine in " + m_machine + ": Windows NT 6.1.7601 on x64, a 64-bit process, an administrator.\n");
    // Without /s only the key's immediate subkeys are listed, each after a blank line as reg query
    // prints them.
    EXPECT_EQ(Ok({"reg", "query", m_machine, "HKLM\\System\\CurrentControlSet\\Services"}),
              "\nHKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\n");
    // Lookup ignores case. The queried path is echoed as typed, in lower case, while subkey names
    // keep their stored case (Application, System), and /s descends into every level.
    EXPECT_EQ(Ok({"reg", "query", m_machine, "hklm\\system\\currentcontrolset\\services\\eventlog", "/s"}),
              "\nHKEY_LOCAL_MACHINE\\system\\currentcontrolset\\services\\eventlog\n\n"
              "HKEY_LOCAL_MACHINE\\system\\currentcontrolset\\services\\eventlog\\Application\n\n"
              "HKEY_LOCAL_MACHINE\\system\\currentcontrolset\\services\\eventlog\\System\n\n");
    // new also creates the system32\drivers folder on the simulated disk.
    EXPECT_TRUE(winsim::LoadMachine(m_machine)->files.Exists(u"C:\\Windows\\system32\\drivers"));
}

TEST_F(CliTest, RegistryValuesAreAddedShownAndDeleted)
{
    Ok({"new", m_machine});
    const std::string key = "HKLM\\Software\\Quill";
    // Without /t the value is REG_SZ. The success line matches reg add's own message.
    EXPECT_EQ(Ok({"reg", "add", m_machine, key, "/v", "Path", "/d", "C:\\Program Files\\Quill"}),
              "The operation completed successfully.\n");
    Ok({"reg", "add", m_machine, key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x2a"});
    Ok({"reg", "add", m_machine, key, "/v", "Deps", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"});
    // Type names are accepted in any case. Binary data is given as hex pairs and shown in upper
    // case (00FF10).
    Ok({"reg", "add", m_machine, key, "/v", "Blob", "/t", "reg_binary", "/d", "00ff10"});
    // /ve sets the key's default value, which query lists as (Default).
    Ok({"reg", "add", m_machine, key, "/ve", "/d", "default"});
    Ok({"reg", "add", m_machine, key + "\\Child"});
    // Values are listed in the order they were added, with the default value last because it was
    // added last. A blank line separates them from the subkey list. DWORD data shows in hex and
    // multi-string data with literal \0 between items.
    EXPECT_EQ(Ok({"reg", "query", m_machine, key}),
              "\nHKEY_LOCAL_MACHINE\\Software\\Quill\n"
              "    Path    REG_SZ    C:\\Program Files\\Quill\n"
              "    Count    REG_DWORD    0x2a\n"
              "    Deps    REG_MULTI_SZ    a\\0bc\n"
              "    Blob    REG_BINARY    00FF10\n"
              "    (Default)    REG_SZ    default\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\Software\\Quill\\Child\n");
    // /v also matches without regard to case ("count" finds Count) but prints the stored name.
    EXPECT_EQ(Ok({"reg", "query", m_machine, key, "/v", "count"}),
              "\nHKEY_LOCAL_MACHINE\\Software\\Quill\n    Count    REG_DWORD    0x2a\n\n");

    Ok({"reg", "delete", m_machine, key, "/v", "Count"});
    CommandResult missing = Winsim({"reg", "query", m_machine, key, "/v", "Count"});
    // A missing value is a runtime failure: exit 1, no stdout, and reg's own error text on stderr.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "ERROR: The system was unable to find the specified registry key or value.\n");
    // Deleting the key without /v removes the whole key, and a query of it then fails with exit 1.
    Ok({"reg", "delete", m_machine, key});
    EXPECT_EQ(Winsim({"reg", "query", m_machine, key}).exitCode, 1);

    CommandResult badType = Winsim({"reg", "add", m_machine, key, "/v", "X", "/t", "REG_WHATEVER"});
    // An unknown type is a usage error, exit 2, unlike the exit 1 of a failed operation. Nothing
    // is added.
    EXPECT_EQ(badType.exitCode, 2);
    EXPECT_NE(badType.err.find("unknown type REG_WHATEVER"), std::string::npos) << badType.err;
    // HKCR is refused as a usage error because winsim does not model that hive.
    EXPECT_EQ(Winsim({"reg", "query", m_machine, "HKCR\\x"}).exitCode, 2) << "not a hive winsim has";
}

TEST_F(CliTest, FilesArePutListedLockedAndDeleted)
{
    Ok({"new", m_machine});
    const std::string source = m_scratch.Path("source.sys");
    PersistenceTests::WriteHostFile(source, "MZ driver");
    // Forward slashes in the target become backslashes. --attributes ra sets read-only and
    // archive, and --time sets the created, written and accessed times alike.
    Ok({"put", m_machine, "C:/Windows/system32/drivers/qm.sys", "--from", source, "--attributes", "ra", "--time",
        "2019-05-06T07:08:09Z"});
    // 5000000000 is more than 32 bits can hold, so file sizes must be kept and printed as 64-bit
    // values independent of the --text content.
    Ok({"put", m_machine, "C:\\Quill\\sub\\big.bin", "--text", "head", "--size", "5000000000"});
    Ok({"lock", m_machine, "C:\\Windows\\system32\\drivers\\qm.sys"});
    // The five attribute columns are RHSDA, so ra shows as R---A. The size 9 is the length of the
    // copied source text, and the lock shows as "(image in use)".
    EXPECT_EQ(Ok({"dir", m_machine, "C:\\Windows\\system32\\drivers"}),
              " Directory of C:\\Windows\\system32\\drivers\n\n"
              "RHSDA  Created              Written              Accessed                       Size  Name\n"
              "R---A  2019-05-06 07:08:09  2019-05-06 07:08:09  2019-05-06 07:08:09               9  qm.sys  (image in use)\n"
              "\n1 file(s), 9 bytes; 0 folder(s)\n");
    EXPECT_NE(Ok({"dir", m_machine, "C:\\Quill\\sub"}).find("    5000000000  big.bin"), std::string::npos);

    // A locked image cannot be deleted: exit 1, with the reason on stderr.
    CommandResult inUse = Winsim({"delete", m_machine, "C:\\Windows\\system32\\drivers\\qm.sys"});
    EXPECT_EQ(inUse.exitCode, 1);
    EXPECT_NE(inUse.err.find("image in use"), std::string::npos) << inUse.err;
    // A non-empty folder is deleted only with --recursive.
    EXPECT_EQ(Winsim({"delete", m_machine, "C:\\Quill"}).exitCode, 1) << "not empty";
    Ok({"delete", m_machine, "C:\\Quill", "--recursive"});
    Ok({"unlock", m_machine, "C:\\Windows\\system32\\drivers\\qm.sys"});
    Ok({"delete", m_machine, "C:\\Windows\\system32\\drivers\\qm.sys"});
    std::unique_ptr<winsim::Machine> machine = winsim::LoadMachine(m_machine);
    EXPECT_FALSE(machine->files.Exists(u"C:\\Quill"));
    EXPECT_FALSE(machine->files.Exists(u"C:\\Windows\\system32\\drivers\\qm.sys"));

    // A path without a drive is a usage error (exit 2). A drive the machine lacks and a missing
    // host source file are runtime failures (exit 1).
    EXPECT_EQ(Winsim({"put", m_machine, "windows\\x.txt"}).exitCode, 2) << "not a full path";
    EXPECT_EQ(Winsim({"put", m_machine, "Q:\\x.txt"}).exitCode, 1) << "no such drive";
    EXPECT_EQ(Winsim({"put", m_machine, "C:\\x.txt", "--from", m_scratch.Path("missing")}).exitCode, 1);
}

TEST_F(CliTest, DrivesSharesAndSubstitutedDrives)
{
    Ok({"new", m_machine});
    // The letter may be given in lower case and is reported in upper case, with the device name
    // the new volume was given.
    EXPECT_EQ(Ok({"drive", m_machine, "e:", "removable", "--label", "SETUP"}),
              "E: removable drive, \\Device\\HarddiskVolume2\n");
    Ok({"share", m_machine, "\\\\server\\data", "Z:"});
    Ok({"subst", m_machine, "S:", "C:\\Windows"});
    const std::string info = Ok({"info", m_machine});
    EXPECT_NE(info.find("volume: E: removable \\Device\\HarddiskVolume2, label SETUP\n"), std::string::npos) << info;
    EXPECT_NE(info.find("volume: \\\\server\\data remote"), std::string::npos) << info;
    EXPECT_NE(info.find("dos device: S: -> \\??\\C:\\Windows\n"), std::string::npos) << info;
    EXPECT_NE(Ok({"dir", m_machine, "S:\\"}).find("system32"), std::string::npos);

    // Changing an existing drive's type and reusing a taken letter are runtime refusals (exit 1).
    // An unknown drive type such as floppy is a usage error (exit 2).
    EXPECT_EQ(Winsim({"drive", m_machine, "E:", "cdrom"}).exitCode, 1) << "a drive keeps its type";
    EXPECT_EQ(Winsim({"subst", m_machine, "E:", "C:\\Windows"}).exitCode, 1) << "the letter is taken";
    EXPECT_EQ(Winsim({"drive", m_machine, "E:", "floppy"}).exitCode, 2);

    Ok({"reboot", m_machine});
    // A reboot drops the substituted drive, because a DOS device made by SUBST lasts one boot.
    EXPECT_EQ(Ok({"info", m_machine}).find("dos device: S:"), std::string::npos) << "SUBST lasts one boot";
}

TEST_F(CliTest, SystemFactsFaultsClockAndProcess)
{
    // Contradictory facts are refused as usage errors: a 64-bit process on x86, and the 9x
    // platform on x64.
    EXPECT_EQ(Winsim({"new", m_machine, "--arch", "x86", "--process", "64"}).exitCode, 2);
    EXPECT_EQ(Winsim({"new", m_machine, "--platform", "9x", "--arch", "x64"}).exitCode, 2);
    // A refused new leaves no machine folder behind.
    EXPECT_FALSE(winsim::IsMachineFolder(m_machine)) << "a refused new makes nothing";
    Ok({"new", m_machine, "--platform", "9x", "--user", "standard"});
    std::unique_ptr<winsim::Machine> machine = winsim::LoadMachine(m_machine);
    EXPECT_EQ(machine->facts.platformId, winsim::PlatformId::Windows9x);
    // A 9x machine defaults to version 4.10, the numbering of Windows 98. It also gets a 32-bit
    // process, and it lacks MoveFileExW.
    EXPECT_EQ(machine->facts.minorVersion, 10u);
    EXPECT_EQ(machine->process.bitness, 32u);
    EXPECT_FALSE(machine->facts.isAdministrator);
    EXPECT_TRUE(machine->facts.IsFunctionLacking("MoveFileExW"));

    CommandResult again = Winsim({"new", m_machine});
    EXPECT_EQ(again.exitCode, 1);
    // An existing machine is replaced only with --force, and the error text says so.
    EXPECT_NE(again.err.find("already holds a machine (--force replaces it)"), std::string::npos) << again.err;
    Ok({"new", m_machine, "--force", "--version", "5.2"});
    // Given only 5.2, the build number is filled in as 3790.
    EXPECT_EQ(winsim::LoadMachine(m_machine)->facts.buildNumber, 3790u);

    EXPECT_EQ(Ok({"fault", m_machine, "RegOpenKeyExW", "2", "5"}),
              "RegOpenKeyExW: call 2 from now fails with error 5 (0x5)\n");
    EXPECT_EQ(Ok({"fault", m_machine, "--clear"}), "No faults armed.\n");
    // --set and --advance combine in one command: advancing 1500 ms moves the time forward by 1.5
    // seconds and the tick count to 1500 ms since boot.
    EXPECT_EQ(Ok({"clock", m_machine, "--set", "2021-06-01 08:00:00", "--advance", "1500"}),
              "time: 2021-06-01T08:00:01.5000000Z\ntick count: 1500 ms since boot\n");
    Ok({"process", m_machine, "--module", "E:/qm.exe", "--bitness", "32", "--directory", "C:\\Windows"});
    machine = winsim::LoadMachine(m_machine);
    EXPECT_EQ(machine->process.ModulePath(), u"E:\\qm.exe");
    // The module path gets backslashes, and the current directory gains a trailing backslash.
    EXPECT_EQ(machine->process.currentDirectory, u"C:\\Windows\\");
    Ok({"env", m_machine, "QM_TRACE", "1"});
    // Environment names match without regard to case, so qm_trace reads QM_TRACE.
    EXPECT_EQ(Ok({"env", m_machine, "qm_trace"}), "1\n");
}

// A crash point armed from the command line ends the installer there; the
// machine keeps what the run wrote before it.
TEST_F(CliTest, ACrashPointEndsTheInstallerAndKeepsTheMachine)
{
    Ok({"new", m_machine});
    EXPECT_EQ(Ok({"fault", m_machine, "CreateServiceW", "2", "crash"}),
              "CreateServiceW: call 2 from now ends the process (killed)\n");
    // --every is refused for a crash point, because the process cannot end more than once.
    EXPECT_EQ(Winsim({"fault", m_machine, "CreateServiceW", "2", "crash", "--every"}).exitCode, 2);
    CommandResult killed = Installer(m_machine, "/drv:install");
    // 137 is 128 plus 9, the shell's status for a process killed by signal 9. The installer's own
    // report says it had no exit code.
    EXPECT_EQ(killed.exitCode, 137);
    EXPECT_EQ(killed.out, "exit code: none (killed)\n");
    EXPECT_NE(killed.err.find("killed at call 2 of CreateServiceW"), std::string::npos) << killed.err;
    std::unique_ptr<winsim::Machine> machine = winsim::LoadMachine(m_machine);
    // The first CreateServiceW call completed and its service was saved. The second call, the one
    // that crashed, created nothing. After firing, the crash point is no longer armed.
    EXPECT_TRUE(machine->services.Exists(u"tc4ohrxe"));
    EXPECT_FALSE(machine->services.Exists(u"tg5ohrxe"));
    EXPECT_TRUE(machine->faults.ArmedFaults().empty());

    Ok({"fault", m_machine, "MoveFileExW", "1", "powerloss"});
    // A power-loss fault is stored and listed by info in its own wording.
    EXPECT_NE(Ok({"info", m_machine}).find("fault: MoveFileExW call 1 -> power loss"), std::string::npos);
}

TEST_F(CliTest, BadFoldersAndArgumentsAreRefusedClearly)
{
    CommandResult none = Winsim({"reboot", m_scratch.Path("nothing")});
    EXPECT_EQ(none.exitCode, 1);
    // A folder that does not exist is a runtime failure (exit 1), and the message names the
    // command and the path.
    EXPECT_EQ(none.err, "winsim reboot: " + m_scratch.Path("nothing") + ": no such folder\n");
    CommandResult notMachine = Winsim({"log", PersistenceTests::FolderOf(m_scratch)});
    EXPECT_EQ(notMachine.exitCode, 1);
    EXPECT_NE(notMachine.err.find("not a machine folder"), std::string::npos) << notMachine.err;

    // Unknown commands, unknown subcommands, unknown options and a call with no words at all are
    // usage errors with exit 2.
    CommandResult unknown = Winsim({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown command \"frobnicate\""), std::string::npos);
    EXPECT_EQ(Winsim({"reg", "frob"}).exitCode, 2);
    CommandResult option = Winsim({"reboot", m_machine, "--fast"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_EQ(option.err, "winsim reboot: unknown option --fast\n(`winsim reboot --help` shows the usage)\n");
    EXPECT_EQ(Winsim({}).exitCode, 2);

    // Every command explains itself.
    const std::string overview = Ok({"--help"});
    for (const char* command : {"new", "reboot", "reg query", "reg add", "sc query", "dir", "put", "delete", "lock",
                                "drive", "subst", "fault", "clock", "log"}) {
        std::vector<std::string> words;
        std::string name = command;
        const std::size_t space = name.find(' ');
        if (space != std::string::npos) {
            // Two-word commands such as "reg query" are split at the space into separate arguments
            // before --help is added.
            words = {name.substr(0, space), name.substr(space + 1), "--help"};
        } else {
            words = {name, "--help"};
        }
        CommandResult help = Winsim(words);
        EXPECT_EQ(help.exitCode, 0) << command;
        // "usage: winsim " is 14 characters, so this checks that the help text begins with that
        // prefix followed by the full command name.
        EXPECT_EQ(help.out.compare(0, 14 + name.size(), "usage: winsim " + name), 0) << help.out;
    }

    // Bad usage is told before a missing folder, also for commands of DIR PATH.
    CommandResult extra = Winsim({"lock", m_scratch.Path("nothing"), "C:\\x", "more"});
    // The folder here does not exist, yet the result is exit 2 for the extra argument, not exit 1
    // for the folder, which shows usage is checked first.
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_EQ(extra.err, "winsim lock: unexpected argument \"more\"\n(`winsim lock --help` shows the usage)\n");
    EXPECT_EQ(Winsim({"mkdir", m_scratch.Path("nothing")}).exitCode, 2);
    // Options of two words name both; nothing is saved.
    Ok({"new", m_machine});
    // The snapshot is taken before the refused commands so the test can show that none of them
    // wrote anything to the folder.
    const std::map<std::string, std::string> before = FolderSnapshot(m_machine);
    const std::vector<std::pair<std::vector<std::string>, std::string>> choices = {
        {{"system", m_machine, "--user", "root"}, "winsim system: --user is admin or standard\n"},
        {{"system", m_machine, "--platform", "nt5"}, "winsim system: --platform is nt or 9x\n"},
        {{"system", m_machine, "--process", "16"}, "winsim system: --process is 32 or 64\n"},
        {{"process", m_machine, "--bitness", "16"}, "winsim process: --bitness is 32 or 64\n"},
        {{"process", m_machine, "--debugger", "maybe"}, "winsim process: --debugger is yes or no\n"},
    };
    for (const auto& choice : choices) {
        CommandResult refused = Winsim(choice.first);
        EXPECT_EQ(refused.exitCode, 2) << choice.second;
        // Only the start of stderr is compared, so extra usage text after the named choices is
        // allowed.
        EXPECT_EQ(refused.err.substr(0, choice.second.size()), choice.second);
    }
    EXPECT_EQ(FolderSnapshot(m_machine), before);
}

TEST_F(CliTest, ServicesAreShownAsScShowsThem)
{
    Ok({"new", m_machine});
    Ok({"put", m_machine, "C:\\Windows\\system32\\drivers\\qmenv.sys", "--text", "MZ"});
    const std::string key = "HKLM\\System\\CurrentControlSet\\Services\\QmEnv";
    // The service is created only through registry values under Services, with no sc create. Type
    // 1 is a kernel driver and Start 1 is system start.
    Ok({"reg", "add", m_machine, key, "/v", "Type", "/t", "REG_DWORD", "/d", "1"});
    Ok({"reg", "add", m_machine, key, "/v", "Start", "/t", "REG_DWORD", "/d", "1"});
    Ok({"reg", "add", m_machine, key, "/v", "ErrorControl", "/t", "REG_DWORD", "/d", "1"});
    Ok({"reg", "add", m_machine, key, "/v", "ImagePath", "/t", "REG_EXPAND_SZ", "/d", "system32\\drivers\\qmenv.sys"});
    Ok({"reg", "add", m_machine, key, "/v", "Group", "/d", "Extended Base"});
    Ok({"reg", "add", m_machine, key, "/v", "DisplayName", "/d", "Quillmarsh environment"});

    // The layout copies sc qc, including the extra space before START_TYPE and ERROR_CONTROL
    // values. Fields that were not set print as 0 or empty.
    EXPECT_EQ(Ok({"sc", "qc", m_machine, "QmEnv"}),
              "[SC] QueryServiceConfig SUCCESS\n\n"
              "SERVICE_NAME: QmEnv\n"
              "        TYPE               : 1  KERNEL_DRIVER\n"
              "        START_TYPE         : 1   SYSTEM_START\n"
              "        ERROR_CONTROL      : 1   NORMAL\n"
              "        BINARY_PATH_NAME   : system32\\drivers\\qmenv.sys\n"
              "        LOAD_ORDER_GROUP   : Extended Base\n"
              "        TAG                : 0\n"
              "        DISPLAY_NAME       : Quillmarsh environment\n"
              "        DEPENDENCIES       : \n"
              "        SERVICE_START_NAME : \n");
    const std::string stopped = "\nSERVICE_NAME: QmEnv\n"
                                "        TYPE               : 1  KERNEL_DRIVER\n"
                                "        STATE              : 1  STOPPED\n"
                                "        WIN32_EXIT_CODE    : 1077  (0x435)\n"
                                "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
                                "        CHECKPOINT         : 0x0\n"
                                "        WAIT_HINT          : 0x0\n";
    EXPECT_EQ(Ok({"sc", "query", m_machine, "QmEnv"}), stopped);

    // A system-start driver runs after a boot, and stays running across loads.
    Ok({"reboot", m_machine});
    EXPECT_EQ(Ok({"sc", "query", m_machine, "QmEnv"}),
              "\nSERVICE_NAME: QmEnv\n"
              "        TYPE               : 1  KERNEL_DRIVER\n"
              "        STATE              : 4  RUNNING\n"
              "                                (STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
              "        WIN32_EXIT_CODE    : 0  (0x0)\n"
              "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
              "        CHECKPOINT         : 0x0\n"
              "        WAIT_HINT          : 0x0\n");
    // Loaded at boot, the driver runs from the paging file: its file is free.
    EXPECT_EQ(Ok({"dir", m_machine, "C:\\Windows\\system32\\drivers"}).find("qmenv.sys  (image in use)"),
              std::string::npos);
    CommandResult again = Winsim({"sc", "start", m_machine, "QmEnv"});
    EXPECT_EQ(again.exitCode, 1);
    // A second start fails with 1056 (ERROR_SERVICE_ALREADY_RUNNING): exit 1, with the message on
    // stdout as sc prints it.
    EXPECT_EQ(again.out, "[SC] StartService FAILED 1056:\n\nAn instance of the service is already running.\n\n");
    Ok({"sc", "stop", m_machine, "QmEnv"});
    EXPECT_EQ(Ok({"sc", "delete", m_machine, "QmEnv"}), "[SC] DeleteService SUCCESS\n");

    CommandResult missing = Winsim({"sc", "query", m_machine, "QmEnv"});
    EXPECT_EQ(missing.exitCode, 1);
    // After the delete the service is gone: 1060 (ERROR_SERVICE_DOES_NOT_EXIST), in the
    // EnumQueryServicesStatus wording that sc uses.
    EXPECT_EQ(missing.out, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\n"
                           "The specified service does not exist as an installed service.\n\n");
}

TEST_F(CliTest, ACommandThatChangesNothingWritesTheSameBytes)
{
    Ok({"new", m_machine, "--version", "5.1"});
    // The path holds a space and a non-ASCII UTF-8 name, so any change in how names are written
    // would show up in the byte comparison below.
    Ok({"put", m_machine, "C:\\a b\\\xC3\xA9t\xC3\xA9.txt", "--text", "x"});
    const auto before = FolderSnapshot(m_machine);
    // Advancing the clock by zero changes nothing, so the folder must be rewritten byte for byte
    // as before.
    Ok({"clock", m_machine, "--advance", "0"});
    EXPECT_EQ(FolderSnapshot(m_machine), before);
}

TEST_F(CliTest, TheInstallerRunsOnAMachineFolder)
{
    // No machine yet: a default one is made there and kept.
    CommandResult first = Installer(m_machine, "/bad");
    // A run with no machine still works: a default machine is made and saved. The -201 result is
    // shown with its 32-bit two's-complement form 0xFFFFFF37.
    EXPECT_EQ(first.out, "exit code: -201 (0xFFFFFF37)\n");
    EXPECT_TRUE(winsim::IsMachineFolder(m_machine));

    Ok({"new", m_machine, "--force", "--version", "4.0"});
    CommandResult install = Installer(m_machine, "/drv:install");
    EXPECT_EQ(install.out, "exit code: -202 (0xFFFFFF36)\n");
    // The host exit status keeps only the low 8 bits: -202 is 0xFFFFFF36, so the status is 0x36
    // (54).
    EXPECT_EQ(install.exitCode, 0x36);

    // A fault armed from the shell fires in the next run, once.
    Ok({"fault", m_machine, "GetVersionExW", "1", "87"});
    // The 87 armed on GetVersionExW changes the result to -200. Afterwards the fault list is empty
    // and the next run gives -202 again.
    EXPECT_EQ(Installer(m_machine, "/drv:install").out, "exit code: -200 (0xFFFFFF38)\n");
    EXPECT_EQ(Ok({"fault", m_machine}), "No faults armed.\n");
    EXPECT_EQ(Installer(m_machine, "/drv:install").out, "exit code: -202 (0xFFFFFF36)\n");

    // A folder that is not a machine is refused before the program runs.
    PersistenceTests::WriteHostFile(m_scratch.Path("notes.txt"), "mine");
    CommandResult refused = Installer(PersistenceTests::FolderOf(m_scratch), "/drv:install");
    // A folder holding other files is refused with exit 2 before the installer starts, and its
    // files are left as they were.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("holds other things than a machine"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadHostFile(m_scratch.Path("notes.txt")), "mine");
}

TEST_F(CliTest, TheLogShowsWhatRunsRecorded)
{
    // The records are built in memory and saved directly, so the log output can be checked without
    // running a program.
    winsim::Machine machine;
    machine.records.messageBoxes.push_back(winsim::MessageBoxRecord{u"Failed:\r\nline 2", u"Quillmarsh", 0x30});
    machine.records.processes.push_back(
        winsim::ProcessRecord{u"C:\\q.exe", u"\"C:\\q.exe\" svc", u"C:\\Windows\\", 0, 0x1000, 42, 3});
    winsim::SaveMachine(machine, m_machine);
    // The log escapes control characters as \r\n and prints the flags as 8 hex digits. The process
    // id 0x1000 prints in decimal as 4096, along with its start tick, directory and exit code.
    EXPECT_EQ(Ok({"log", m_machine}), "message box: [Quillmarsh] Failed:\\r\\nline 2 (flags 0x00000030)\n"
                                      "process 4096: \"C:\\q.exe\" svc (started at tick 42 in C:\\Windows\\, exit code 3)\n");
    Ok({"new", m_machine, "--force"});
    // new --force replaces the machine together with its records.
    EXPECT_EQ(Ok({"log", m_machine}), "Nothing recorded.\n");
}

}  // namespace
