// A program started by this process, held until it is waited for and its exit
// code read. Failures are Process::Exception, carrying the Windows error.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/SystemErrorException.h"
#include "system/Handle.h"

namespace LCommon {
namespace System {

class Process : public LRefObject {
public:
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);

    // What Wait takes to wait without limit.
    static constexpr unsigned int WaitForever = 0xFFFFFFFFu;

    // Starts the program the command line names first, with no inherited
    // handles, this process's environment and current directory.
    static LPtrRef<Process> Create(const LUnicodeString& commandLine);

    // Nonzero once the program has ended; 0 when the time ran out first.
    unsigned int Wait(unsigned int milliseconds);
    unsigned int GetExitCode();

protected:
    ~Process() override;

private:
    Process(HANDLE process, HANDLE thread);

    // Declared in this order so the thread handle closes before the process handle.
    LPtrRef<Handle> m_process;
    LPtrRef<Handle> m_thread;
};

}  // namespace System
}  // namespace LCommon
