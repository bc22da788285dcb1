// From a path an API function was given to what it names: a device of the
// \\.\ namespace, or a full path on a volume after the current directory,
// the \\?\ prefix and WOW64 file-system redirection were applied.
#pragma once

#include <string>

#include <winsim/FileSystem.h>
#include <winsim/types.h>

namespace winsim {

class Machine;

struct Win32Path {
    DWORD error = 0;
    bool isDevice = false;
    std::u16string deviceName;  // \\.\name: the name
    std::u16string fullPath;    // otherwise: the full path, separators single
    bool trailingSeparator = false;
};

Win32Path ParseWin32Path(const Machine& machine, LPCWSTR path);

// %windir%\system32 of a 32-bit process under WOW64 is %windir%\SysWOW64,
// except for the subfolders Windows exempts and unless the process switched
// redirection off.
std::u16string RedirectForWow64(const Machine& machine, const std::u16string& fullPath);
// The same rule whatever the process: the path as a 32-bit program sees it
// on this machine (unchanged on a 32-bit machine).
std::u16string Wow64ViewOf(const Machine& machine, const std::u16string& fullPath);

// A standard user may not change anything under the Windows directory.
// `directory` is where the change happens (the parent of a new or deleted
// entry, or the entry itself).
bool WriteDenied(const Machine& machine, const FileNode* directory);

// Locates a parsed path; devices and parse errors give their error.
FileLocation LocatePath(const Machine& machine, const Win32Path& path);

// Sets the last error and gives the function's failure value.
template <class Result>
Result Fail(Machine& machine, DWORD error, Result failure);

// 64-bit file times in and out of FILETIME.
inline std::uint64_t FromFileTime(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME ToFileTime(std::uint64_t time)
{
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(time);
    result.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return result;
}

}  // namespace winsim

#include <winsim/Machine.h>

template <class Result>
Result winsim::Fail(Machine& machine, DWORD error, Result failure)
{
    machine.process.lastError = error;
    return failure;
}
