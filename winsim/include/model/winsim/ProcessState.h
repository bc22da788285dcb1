// The simulated current process: how it was started and its per-process state.
#pragma once

#include <string>
#include <vector>

#include <winsim/EnvironmentBlock.h>
#include <winsim/types.h>

namespace winsim {

class ProcessState {
public:
    ProcessState();

    // Path of the PE file the process was started from.
    const std::u16string& ModulePath() const { return m_modulePath; }
    void SetModulePath(const std::u16string& path);

    // The raw command line, as GetCommandLineW answers it.
    const std::u16string& CommandLine() const { return m_commandLine; }
    void SetCommandLine(const std::u16string& commandLine);
    // Sets the command line from arguments (not counting the program), quoted
    // so that CommandLineToArgvW gives the module path and exactly these
    // arguments back. Uses the module path of the moment: set that first.
    void SetArguments(const std::vector<std::u16string>& arguments);

    // The stable per-process buffers that GetCommandLineW/A hand out; the
    // program may keep the pointers for its whole life.
    LPWSTR CommandLineBufferW();
    LPSTR CommandLineBufferA();

    // 32 or 64. A 32-bit process on a 64-bit system runs under WOW64
    // (see Machine::IsWow64Process).
    unsigned int bitness = 64;
    bool debuggerAttached = false;
    EnvironmentBlock environment;
    // Tick counts at which an I/O completion or APC interrupts an alertable
    // wait (SleepEx with alertable set); each is delivered once.
    std::vector<unsigned long long> ioCompletionTicks;
    // WOW64 file-system redirection switched off by the process.
    bool fsRedirectionDisabled = false;
    // Relative paths start here (a full path with a trailing backslash).
    std::u16string currentDirectory = u"C:\\";
    DWORD lastError = 0;

private:
    std::u16string m_modulePath;
    std::u16string m_commandLine;
    std::u16string m_bufferW;
    std::string m_bufferA;
    bool m_bufferWStale = true;
    bool m_bufferAStale = true;
};

}  // namespace winsim
