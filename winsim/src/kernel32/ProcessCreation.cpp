// CreateProcessW: finds the program's image, checks that this machine can run
// it, and lets its program model run it. The model's effects happen at once;
// the process then counts as running until its time on the virtual clock is
// up. Every process started is recorded.
#include <windows.h>

#include "ApiEntry.h"
#include "files/Win32Path.h"
#include "kernel32/ProcessImage.h"

namespace {

using winsim::Fail;

// The current folder the program starts in: the caller's, or the one given,
// which must exist.
bool StartFolder(winsim::Machine& machine, LPCWSTR given, std::u16string* folder)
{
    if (!given) {
        *folder = machine.process.currentDirectory;
        return true;
    }
    const winsim::Win32Path parsed = winsim::ParseWin32Path(machine, given);
    if (parsed.error != 0 || parsed.isDevice) {
        return false;
    }
    const winsim::FileLocation location = winsim::LocatePath(machine, parsed);
    // A volume's root has no parent; anything else must be a folder.
    const bool root = location.error == 0 && !location.parent && location.volume;
    if (!root && (location.error != 0 || !location.node || !location.node->IsDirectory())) {
        return false;
    }
    *folder = parsed.fullPath;
    if (folder->empty() || folder->back() != u'\\') {
        *folder += u'\\';
    }
    return true;
}

}  // namespace

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID, LPCWSTR currentDirectory,
                           LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation)
{
    WINSIM_API_ENTRY(FALSE);
    if (!startupInfo || !processInformation || (!applicationName && !commandLine)) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    // Without a command line the program gets its name as one.
    const std::u16string line = commandLine ? std::u16string(commandLine) : std::u16string(applicationName);
    const winsim::ProcessImage image = winsim::FindProcessImage(machine, applicationName, line);
    if (image.error != 0) {
        return Fail(machine, image.error, FALSE);
    }
    const std::shared_ptr<winsim::FileNode> file = machine.files.Find(image.path);
    const DWORD unfit = file ? winsim::CheckProcessImage(machine, file->data) : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    if (unfit != 0) {
        return Fail(machine, unfit, FALSE);
    }
    std::u16string folder;
    if (!StartFolder(machine, currentDirectory, &folder)) {
        return Fail(machine, ERROR_DIRECTORY, FALSE);
    }

    const winsim::ProgramStart start{&machine, image.path, line, winsim::SplitProgramArguments(line), folder};
    // A program without a model does nothing and ends at once.
    winsim::ProgramExit exit;
    if (std::shared_ptr<winsim::ProgramModel> model = machine.processes.ModelFor(start)) {
        exit = model->Run(start);
    }
    const std::uint64_t tick = machine.clock.TickCount();
    const DWORD processId = machine.processes.NextId();
    auto process = std::make_shared<winsim::ChildProcess>(processId, image.path, tick, exit);
    auto thread = std::make_shared<winsim::ChildThread>(machine.processes.NextId(), process);
    machine.records.processes.push_back(
        winsim::ProcessRecord{image.path, line, folder, creationFlags, processId, tick, exit.exitCode});

    processInformation->hProcess = machine.handles.Insert(process);
    processInformation->hThread = machine.handles.Insert(thread);
    processInformation->dwProcessId = processId;
    processInformation->dwThreadId = thread->Id();
    return TRUE;
}

}  // extern "C"
