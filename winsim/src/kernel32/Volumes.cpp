// GetVolumePathNameW (late-bound: older systems lack it) and GetDriveTypeW.
#include <windows.h>

#include "ApiEntry.h"
#include "ExportRegistry.h"
#include "files/FullPath.h"
#include "files/PathText.h"
#include "files/Win32Path.h"

namespace {

using winsim::Fail;

// The volume root at the start of a full path, with its trailing
// backslash (C:\, \\server\share\, \\?\C:\); empty when there is none.
std::u16string RootOf(const std::u16string& fullPath)
{
    std::u16string prefix;
    std::u16string path = fullPath;
    if (path.compare(0, 4, u"\\\\?\\") == 0 || path.compare(0, 4, u"\\\\.\\") == 0) {
        prefix = path.substr(0, 4);
        path = path.substr(4);
    }
    if (path.size() >= 2 && path[1] == u':' && winsim::PathText::IsDriveLetter(path[0])) {
        return prefix + path.substr(0, 2) + u"\\";
    }
    if (prefix.empty() && winsim::PathText::IsUnc(path)) {
        std::vector<std::u16string> parts = winsim::PathText::Split(path.substr(2));
        if (parts.size() >= 2) {
            return u"\\\\" + parts[0] + u"\\" + parts[1] + u"\\";
        }
    }
    return std::u16string();
}

}  // namespace

extern "C" {

BOOL WINAPI GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength)
{
    WINSIM_API_ENTRY(FALSE);
    if (!fileName || !*fileName || !volumePathName) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    winsim::FullPathResult full = winsim::MakeFullPath(fileName, machine.process.currentDirectory);
    if (full.error != 0) {
        return Fail(machine, full.error, FALSE);
    }
    std::u16string root = RootOf(full.path);
    if (root.empty()) {
        return Fail(machine, ERROR_INVALID_NAME, FALSE);
    }
    if (root.size() + 1 > bufferLength) {
        return Fail(machine, ERROR_FILENAME_EXCED_RANGE, FALSE);
    }
    root.copy(volumePathName, root.size());
    volumePathName[root.size()] = 0;
    return TRUE;
}
WINSIM_EXPORT("kernel32.dll", GetVolumePathNameW);

UINT WINAPI GetDriveTypeW(LPCWSTR rootPathName)
{
    WINSIM_API_ENTRY(DRIVE_UNKNOWN);
    std::u16string root = rootPathName ? std::u16string(rootPathName) : RootOf(machine.process.currentDirectory);
    for (char16_t& unit : root) {
        if (unit == u'/') {
            unit = u'\\';
        }
    }
    if (root.size() == 2 && root[1] == u':') {
        root.push_back(u'\\');
    }
    if (root.compare(0, 4, u"\\\\?\\") == 0) {
        root = root.substr(4);
    }
    // Only a volume's root answers; any other path has no root directory.
    if (root.empty() || root.back() != u'\\' || RootOf(root) != root) {
        return DRIVE_NO_ROOT_DIR;
    }
    winsim::FileLocation location = machine.files.Locate(root);
    if (location.error != 0 || !location.volume || !location.volume->Root()) {
        return DRIVE_NO_ROOT_DIR;
    }
    return static_cast<UINT>(location.volume->Type());
}

}  // extern "C"
