#include "system/Process.h"

#include <windows.h>

#include <vector>

#include "base/Assert.h"
#include "base/TextBoundary.h"

namespace LCommon {
namespace System {

namespace {

[[noreturn]] void ThrowLastError(const char* signature, int line)
{
    DWORD error = GetLastError();
    BreakpointIfDebugged();
    throw Process::Exception(signature, line, error);
}

}  // namespace

LPtrRef<Process> Process::Create(const LUnicodeString& commandLine)
{
    // CreateProcessW may write into the command line, so it gets a private copy.
    std::vector<char16_t> line(commandLine.Data(), commandLine.Data() + commandLine.Length());
    line.push_back(0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information = {};
    if (!CreateProcessW(nullptr, ApiBuffer(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &information)) {
        ThrowLastError(L_FUNCSIG, __LINE__);
    }
    return LPtrRef<Process>(new Process(information.hProcess, information.hThread));
}

Process::Process(HANDLE process, HANDLE thread)
    : m_process(LMakeRef<Handle>(process)), m_thread(LMakeRef<Handle>(thread))
{
}

Process::~Process() = default;

unsigned int Process::Wait(unsigned int milliseconds)
{
    DWORD result = WaitForSingleObject(m_process->Get(), milliseconds);
    if (result == WAIT_OBJECT_0) {
        return 1;
    }
    if (result == WAIT_TIMEOUT) {
        return 0;
    }
    ThrowLastError(L_FUNCSIG, __LINE__);
}

unsigned int Process::GetExitCode()
{
    DWORD code = 0;
    if (!GetExitCodeProcess(m_process->Get(), &code)) {
        ThrowLastError(L_FUNCSIG, __LINE__);
    }
    return code;
}

}  // namespace System
}  // namespace LCommon
