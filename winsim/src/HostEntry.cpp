#include <winsim/HostProgram.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <winsim/Machine.h>
#include <winsim/MachineFolder.h>
#include <winsim/ProcessCrash.h>
#include <winsim/ProgramImage.h>

#include "text/Utf8.h"

namespace {

// On Windows an unhandled C++ exception ends the program through abort(),
// whose exit code is 3.
const int kAbortExitCode = 3;
// The machine folder could not be read or written (as for arguments that
// are not UTF-8, the status of the host, not of the program).
const int kMachineFolderFailure = 2;
// The process was ended at a crash point: the status a shell gives a
// program killed by SIGKILL, as the program had no say in it.
const int kKilledStatus = 137;

// The machine the program runs on: the one saved in the folder named by
// WINSIM_MACHINE (a default machine is made there when the folder does not
// exist or is empty), else a fresh default machine that is not kept. Null
// after a message when the folder cannot serve.
std::unique_ptr<winsim::Machine> LoadOrCreateMachine(std::string* folder)
{
    const char* variable = std::getenv("WINSIM_MACHINE");
    folder->assign(variable ? variable : "");
    try {
        if (!folder->empty() && winsim::IsMachineFolder(*folder)) {
            return winsim::LoadMachine(*folder);
        }
        std::unique_ptr<winsim::Machine> machine(new winsim::Machine());
        if (!folder->empty()) {
            // Made before the run, so that a folder that cannot hold a
            // machine is refused before the program changes anything.
            winsim::SaveMachine(*machine, *folder);
        }
        return machine;
    } catch (const winsim::MachineFolderError& error) {
        std::fprintf(stderr, "winsim: WINSIM_MACHINE: %s\n", error.what());
        return nullptr;
    }
}

// The arguments after the program name, as UTF-16. Linux hands over bytes;
// anything that is not UTF-8 is refused rather than guessed at.
bool DecodeArguments(int argc, char** argv, std::vector<std::u16string>* arguments)
{
    for (int i = 1; i < argc; ++i) {
        bool valid = true;
        arguments->push_back(winsim::Utf8ToUnits(argv[i], &valid));
        if (!valid) {
            std::fprintf(stderr, "winsim: argument %d is not valid UTF-8\n", i);
            return false;
        }
    }
    return true;
}

// WinMain's command-line argument: the ANSI command line after the program
// name and the blanks that follow it, as the C run-time start-up passes it.
LPSTR CommandTail(LPSTR line)
{
    char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// One line of text for the terminal: line breaks shown as \r and \n.
std::string OneLine(const std::u16string& text)
{
    std::u16string escaped;
    for (char16_t unit : text) {
        if (unit == u'\n') escaped += u"\\n";
        else if (unit == u'\r') escaped += u"\\r";
        else escaped.push_back(unit);
    }
    return winsim::UnitsToUtf8(escaped);
}

// What this run recorded: a loaded machine keeps the records of earlier runs.
void PrintRecords(const winsim::Records& records, std::size_t firstBox)
{
    for (std::size_t i = firstBox; i < records.messageBoxes.size(); ++i) {
        const winsim::MessageBoxRecord& box = records.messageBoxes[i];
        std::printf("message box: [%s] %s\n", OneLine(box.caption).c_str(), OneLine(box.text).c_str());
    }
}

}  // namespace

int winsim::RunHostProgram(int argc, char** argv, const std::vector<unsigned char>& programImage)
{
    std::vector<std::u16string> arguments;
    if (!DecodeArguments(argc, argv, &arguments)) {
        return 2;
    }
    std::string folder;
    std::unique_ptr<winsim::Machine> machine = LoadOrCreateMachine(&folder);
    if (!machine) {
        return kMachineFolderFailure;
    }
    // The program reads its payload from its own file, which must be on the
    // machine: a machine without one gets the image this program stands for.
    winsim::InstallProgramImage(*machine, programImage);
    machine->process.SetArguments(arguments);
    const std::size_t boxesBefore = machine->records.messageBoxes.size();

    int exitCode = 0;
    bool crashed = false;
    {
        winsim::ScopedMachine current(*machine);
        try {
            exitCode = WinMain(machine->modules.MainModule(), nullptr,
                               CommandTail(machine->process.CommandLineBufferA()), SW_SHOWDEFAULT);
        } catch (const winsim::ProcessCrash& crash) {
            // Whatever unwound after the crash point reached nothing.
            std::fprintf(stderr, "winsim: the process was %s at call %u of %s\n",
                         crash.powerLoss ? "ended by a power loss" : "killed", crash.call, crash.function.c_str());
            crashed = true;
        } catch (...) {
            std::fprintf(stderr, "winsim: the program ended with an unhandled C++ exception\n");
            exitCode = kAbortExitCode;
        }
    }
    if (machine->faults.ProcessEnded() && !crashed) {
        // Ended in place, at a call made while unwinding or releasing.
        std::fprintf(stderr, "winsim: the process was %s at %s\n",
                     machine->faults.EndedByPowerLoss() ? "ended by a power loss" : "killed",
                     machine->faults.EndedAt().c_str());
        crashed = true;
    }
    if (crashed) {
        const bool powerLoss = machine->faults.EndedByPowerLoss();
        machine->EndCrashedProcess();
        PrintRecords(machine->records, boxesBefore);
        std::printf("exit code: none (%s)\n", powerLoss ? "power lost; the machine restarted" : "killed");
        std::fflush(stdout);
        if (!folder.empty()) {
            try {
                winsim::SaveMachine(*machine, folder);
            } catch (const winsim::MachineFolderError& error) {
                std::fprintf(stderr, "winsim: the machine was not saved: %s\n", error.what());
                return kMachineFolderFailure;
            }
        }
        return kKilledStatus;
    }
    PrintRecords(machine->records, boxesBefore);
    std::printf("exit code: %d (0x%08X)\n", exitCode, static_cast<unsigned int>(exitCode));
    std::fflush(stdout);
    if (!folder.empty()) {
        // The run's records go along, so that `winsim log` shows them.
        machine->EndProcess();
        try {
            winsim::SaveMachine(*machine, folder);
        } catch (const winsim::MachineFolderError& error) {
            std::fprintf(stderr, "winsim: the machine was not saved: %s\n", error.what());
            return kMachineFolderFailure;
        }
    }
    return exitCode & 0xFF;
}
