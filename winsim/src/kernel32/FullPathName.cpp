// GetFullPathNameW and the current directory it starts from.
#include <windows.h>

#include "ApiEntry.h"
#include "files/FullPath.h"
#include "files/Win32Path.h"
#include "text/CopyOut.h"

namespace {

using winsim::CopyOut;
using winsim::Fail;

}  // namespace

extern "C" {

DWORD WINAPI GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart)
{
    WINSIM_API_ENTRY(0);
    if (!fileName) {
        return Fail(machine, ERROR_INVALID_PARAMETER, 0u);
    }
    winsim::FullPathResult full = winsim::MakeFullPath(fileName, machine.process.currentDirectory);
    if (full.error != 0) {
        return Fail(machine, full.error, 0u);
    }
    DWORD length = CopyOut(full.path, buffer, bufferLength);
    if (length == full.path.size() && filePart) {
        std::size_t last = full.path.rfind(u'\\');
        bool named = last != std::u16string::npos && last + 1 < full.path.size();
        *filePart = named ? buffer + last + 1 : nullptr;
    }
    return length;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer)
{
    WINSIM_API_ENTRY(0);
    std::u16string directory = machine.process.currentDirectory;
    if (directory.size() > 3 && directory.back() == u'\\') {
        directory.pop_back();
    }
    return CopyOut(directory, buffer, bufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::Win32Path path = winsim::ParseWin32Path(machine, pathName);
    winsim::FileLocation location = winsim::LocatePath(machine, path);
    if (location.error != 0) {
        return Fail(machine, location.error, FALSE);
    }
    if (!location.node) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, FALSE);
    }
    if (!location.node->IsDirectory()) {
        return Fail(machine, ERROR_DIRECTORY, FALSE);
    }
    std::u16string directory = path.fullPath;
    if (directory.back() != u'\\') {
        directory.push_back(u'\\');
    }
    machine.process.currentDirectory = directory;
    return TRUE;
}

}  // extern "C"
