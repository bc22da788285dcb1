#include "files/Win32Path.h"

#include <winsim/Machine.h>
#include <winsim/NameCompare.h>
#include <winsim/errors.h>

#include "files/FullPath.h"
#include "files/PathText.h"

namespace winsim {

namespace {

bool StartsWithFolder(const std::u16string& path, const std::u16string& folder)
{
    if (path.size() < folder.size() || !NamesEqual(path.substr(0, folder.size()), folder)) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == u'\\';
}

}  // namespace

std::u16string RedirectForWow64(const Machine& machine, const std::u16string& fullPath)
{
    if (!machine.IsWow64Process() || machine.process.fsRedirectionDisabled) {
        return fullPath;
    }
    return Wow64ViewOf(machine, fullPath);
}

std::u16string Wow64ViewOf(const Machine& machine, const std::u16string& fullPath)
{
    if (!machine.facts.Is64BitArchitecture()) {
        return fullPath;
    }
    const std::u16string& windows = machine.facts.windowsDirectory;
    if (NamesEqual(fullPath, windows + u"\\regedit.exe")) {
        return windows + u"\\SysWOW64\\regedit.exe";
    }
    std::u16string system = windows + u"\\system32";
    if (!StartsWithFolder(fullPath, system)) {
        return fullPath;
    }
    // The exemptions Windows documents; driverstore only from Windows 7 on.
    bool windows7 = machine.facts.majorVersion > 6 || (machine.facts.majorVersion == 6 && machine.facts.minorVersion >= 1);
    static const char16_t* const kExempt[] = {u"catroot", u"catroot2", u"drivers\\etc", u"logfiles", u"spool"};
    for (const char16_t* exempt : kExempt) {
        if (StartsWithFolder(fullPath, system + u"\\" + exempt)) {
            return fullPath;
        }
    }
    if (windows7 && StartsWithFolder(fullPath, system + u"\\driverstore")) {
        return fullPath;
    }
    return windows + u"\\SysWOW64" + fullPath.substr(system.size());
}

Win32Path ParseWin32Path(const Machine& machine, LPCWSTR text)
{
    Win32Path result;
    if (!text || !*text) {
        result.error = ERROR_PATH_NOT_FOUND;
        return result;
    }
    std::u16string path(text);
    result.trailingSeparator = PathText::IsSeparator(path.back());
    bool device = path.size() > 4 && PathText::IsSeparator(path[0]) && PathText::IsSeparator(path[1]) &&
                  path[2] == u'.' && PathText::IsSeparator(path[3]);
    if (device) {
        std::u16string rest = path.substr(4);
        bool drive = rest.size() >= 2 && rest[1] == u':' && PathText::IsDriveLetter(rest[0]);
        if (rest.size() > 4 && NamesEqual(rest.substr(0, 4), u"UNC\\")) {
            rest = u"\\\\" + rest.substr(4);
            drive = true;
        }
        if (!drive) {
            // The namespace has no folders: the name is everything after \\.\.
            result.isDevice = true;
            result.deviceName = rest;
            return result;
        }
        path = rest;
    }
    if (path.compare(0, 4, u"\\\\?\\") == 0) {
        // Taken as written: no current directory, no . or .., no redirection.
        std::u16string rest = path.substr(4);
        if (rest.size() >= 4 && NamesEqual(rest.substr(0, 4), u"UNC\\")) {
            rest = u"\\\\" + rest.substr(4);
        }
        result.fullPath = rest;
        return result;
    }
    FullPathResult full = MakeFullPath(path, machine.process.currentDirectory);
    if (full.error != 0) {
        result.error = full.error;
        return result;
    }
    result.fullPath = RedirectForWow64(machine, full.path);
    return result;
}

FileLocation LocatePath(const Machine& machine, const Win32Path& path)
{
    if (path.error != 0 || path.isDevice) {
        FileLocation location;
        location.error = path.error != 0 ? path.error : ERROR_FILE_NOT_FOUND;
        return location;
    }
    return machine.files.Locate(path.fullPath);
}

bool WriteDenied(const Machine& machine, const FileNode* directory)
{
    if (machine.facts.isAdministrator || !directory) {
        return false;
    }
    std::shared_ptr<FileNode> windows = machine.files.Find(machine.facts.windowsDirectory);
    for (const FileNode* node = directory; node; node = node->Parent()) {
        if (node == windows.get()) {
            return true;
        }
    }
    return false;
}

}  // namespace winsim
