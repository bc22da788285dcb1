// The process entry of the host build: turns the Linux argv into a simulated
// Windows process on a winsim machine, runs the program's WinMain, shows what
// a person would have seen (message boxes) and the full 32-bit exit code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <winsim/Machine.h>

#include "text/Utf8.h"

namespace {

// On Windows an unhandled C++ exception ends the program through abort(),
// whose exit code is 3.
const int kAbortExitCode = 3;

// The machine the program runs on. A folder named by WINSIM_MACHINE will
// hold a saved machine (loaded here, saved after the run); until machines
// can be saved, every run starts from a fresh default machine.
std::unique_ptr<winsim::Machine> LoadOrCreateMachine()
{
    const char* folder = std::getenv("WINSIM_MACHINE");
    if (folder && *folder) {
        std::fprintf(stderr,
                     "winsim: machine folders are not supported yet; ignoring WINSIM_MACHINE=%s and using a fresh "
                     "default machine\n",
                     folder);
    }
    return std::unique_ptr<winsim::Machine>(new winsim::Machine());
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

void PrintRecords(const winsim::Records& records)
{
    for (const winsim::MessageBoxRecord& box : records.messageBoxes) {
        std::printf("message box: [%s] %s\n", OneLine(box.caption).c_str(), OneLine(box.text).c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    if (!DecodeArguments(argc, argv, &arguments)) {
        return 2;
    }
    std::unique_ptr<winsim::Machine> machine = LoadOrCreateMachine();
    machine->process.SetArguments(arguments);

    int exitCode = 0;
    {
        winsim::ScopedMachine current(*machine);
        try {
            exitCode = WinMain(machine->modules.MainModule(), nullptr,
                               CommandTail(machine->process.CommandLineBufferA()), SW_SHOWDEFAULT);
        } catch (...) {
            std::fprintf(stderr, "winsim: the program ended with an unhandled C++ exception\n");
            exitCode = kAbortExitCode;
        }
    }
    PrintRecords(machine->records);
    std::printf("exit code: %d (0x%08X)\n", exitCode, static_cast<unsigned int>(exitCode));
    std::fflush(stdout);
    return exitCode & 0xFF;
}
