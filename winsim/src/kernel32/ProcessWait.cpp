// Waiting for a started program and reading its exit code. Waits take no
// real time: the virtual clock moves to the process's end or the time-out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ApiEntry.h"
#include "files/Win32Path.h"

namespace {

using winsim::Fail;

std::shared_ptr<winsim::ChildProcess> WaitableProcess(winsim::Machine& machine, HANDLE handle)
{
    if (auto process = machine.handles.FindAs<winsim::ChildProcess>(handle)) {
        return process;
    }
    if (auto thread = machine.handles.FindAs<winsim::ChildThread>(handle)) {
        return thread->Process();
    }
    return nullptr;
}

}  // namespace

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    WINSIM_API_ENTRY(WAIT_FAILED);
    const std::shared_ptr<winsim::ChildProcess> process = WaitableProcess(machine, handle);
    if (!process) {
        return Fail(machine, ERROR_INVALID_HANDLE, WAIT_FAILED);
    }
    const std::uint64_t now = machine.clock.TickCount();
    if (process->HasEnded(now)) {
        return WAIT_OBJECT_0;
    }
    if (process->EndsByItself() && (milliseconds == INFINITE || now + milliseconds >= process->EndTick())) {
        machine.clock.Advance(process->EndTick() - now);
        return WAIT_OBJECT_0;
    }
    if (milliseconds == INFINITE) {
        // Nothing else runs on the simulated machine that could end it.
        std::fprintf(stderr, "winsim: WaitForSingleObject(INFINITE) on a process that never ends never returns\n");
        std::abort();
    }
    machine.clock.Advance(milliseconds);
    return WAIT_TIMEOUT;
}

BOOL WINAPI GetExitCodeProcess(HANDLE handle, LPDWORD exitCode)
{
    WINSIM_API_ENTRY(FALSE);
    const std::shared_ptr<winsim::ChildProcess> process = machine.handles.FindAs<winsim::ChildProcess>(handle);
    if (!process) {
        return Fail(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    if (!exitCode) {
        return Fail(machine, ERROR_NOACCESS, FALSE);
    }
    *exitCode = process->HasEnded(machine.clock.TickCount()) ? process->ExitCode() : static_cast<DWORD>(STILL_ACTIVE);
    return TRUE;
}

}  // extern "C"
