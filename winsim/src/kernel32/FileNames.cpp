// Operations on names: attributes, deletion, directories and copies.
#include <windows.h>

#include "ApiEntry.h"
#include "files/FileObjects.h"
#include "files/Win32Path.h"
#include "text/Windows1252.h"

namespace {

using winsim::Fail;

const DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The located entry of a name that must exist; sets the error otherwise.
bool LocateExisting(winsim::Machine& machine, LPCWSTR name, winsim::FileLocation& location)
{
    winsim::Win32Path path = winsim::ParseWin32Path(machine, name);
    location = winsim::LocatePath(machine, path);
    if (location.error != 0) {
        machine.process.lastError = location.error;
        return false;
    }
    if (!location.node) {
        machine.process.lastError = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (path.trailingSeparator && !location.node->IsDirectory()) {
        machine.process.lastError = ERROR_INVALID_NAME;
        return false;
    }
    return true;
}

std::u16string Units(LPCSTR text)
{
    return winsim::AnsiToUnits(text);
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName)
{
    WINSIM_API_ENTRY(INVALID_FILE_ATTRIBUTES);
    winsim::FileLocation location;
    if (!LocateExisting(machine, fileName, location)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = location.node->attributes;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::FileLocation location;
    if (!LocateExisting(machine, fileName, location)) {
        return FALSE;
    }
    winsim::FileNode& node = *location.node;
    if (winsim::WriteDenied(machine, &node)) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    node.attributes = (fileAttributes & kSettableAttributes) | (node.attributes & FILE_ATTRIBUTE_DIRECTORY);
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR fileName)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::FileLocation location;
    if (!LocateExisting(machine, fileName, location)) {
        return FALSE;
    }
    winsim::FileNode& node = *location.node;
    // As on Windows: the access check of the open for deletion, then its
    // sharing check, then whether the file may go at all.
    if (node.IsDirectory() || !location.parent || node.deletePending ||
        winsim::WriteDenied(machine, location.parent.get())) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (!winsim::SharingAllows(node, DELETE, kShareAll)) {
        return Fail(machine, ERROR_SHARING_VIOLATION, FALSE);
    }
    // Read-only, a loaded image or a mapped file cannot go.
    if ((node.attributes & FILE_ATTRIBUTE_READONLY) || node.imageLocks > 0 || node.mappedViews > 0) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (!node.opens.empty()) {
        // Open with delete sharing: the name goes with the last handle.
        node.deletePending = true;
        return TRUE;
    }
    location.parent->Unlink(node);
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::FileLocation location = winsim::LocatePath(machine, winsim::ParseWin32Path(machine, pathName));
    if (location.error != 0) {
        return Fail(machine, location.error, FALSE);
    }
    if (location.node) {
        return Fail(machine, ERROR_ALREADY_EXISTS, FALSE);
    }
    if (winsim::WriteDenied(machine, location.parent.get())) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    location.parent->AddChild(std::make_shared<winsim::FileNode>(location.volume, location.leafName, true,
                                                                 machine.files.NextFileIndex(), machine.files.Now()));
    return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::FileLocation location;
    if (!LocateExisting(machine, pathName, location)) {
        return FALSE;
    }
    winsim::FileNode& node = *location.node;
    if (!node.IsDirectory()) {
        return Fail(machine, ERROR_DIRECTORY, FALSE);
    }
    if (!location.parent || (node.attributes & FILE_ATTRIBUTE_READONLY) ||
        winsim::WriteDenied(machine, location.parent.get())) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (!node.Children().empty()) {
        return Fail(machine, ERROR_DIR_NOT_EMPTY, FALSE);
    }
    // The current directory is held open by the process.
    if (machine.files.Find(machine.process.currentDirectory).get() == &node ||
        !winsim::SharingAllows(node, DELETE, kShareAll)) {
        return Fail(machine, ERROR_SHARING_VIOLATION, FALSE);
    }
    location.parent->Unlink(node);
    return TRUE;
}

BOOL WINAPI CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::FileLocation source;
    if (!LocateExisting(machine, existingFileName, source)) {
        return FALSE;
    }
    if (source.node->IsDirectory()) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (!winsim::SharingAllows(*source.node, FILE_READ_DATA, FILE_SHARE_READ)) {
        return Fail(machine, ERROR_SHARING_VIOLATION, FALSE);
    }
    winsim::FileLocation target = winsim::LocatePath(machine, winsim::ParseWin32Path(machine, newFileName));
    if (target.error != 0) {
        return Fail(machine, target.error, FALSE);
    }
    if (!target.parent) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (winsim::WriteDenied(machine, target.parent.get())) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    std::shared_ptr<winsim::FileNode> node = target.node;
    if (node) {
        if (failIfExists) {
            return Fail(machine, ERROR_FILE_EXISTS, FALSE);
        }
        if (node == source.node) {
            return Fail(machine, ERROR_SHARING_VIOLATION, FALSE);
        }
        if (node->IsDirectory() || (node->attributes & FILE_ATTRIBUTE_READONLY) || node->deletePending) {
            return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
        }
        if (node->imageLocks > 0 || !winsim::SharingAllows(*node, FILE_WRITE_DATA | DELETE, 0)) {
            return Fail(machine, ERROR_SHARING_VIOLATION, FALSE);
        }
        if (node->mappedViews > 0) {
            return Fail(machine, ERROR_USER_MAPPED_FILE, FALSE);
        }
    } else {
        node = std::make_shared<winsim::FileNode>(target.volume, target.leafName, false, machine.files.NextFileIndex(),
                                                  machine.files.Now());
        target.parent->AddChild(node);
    }
    node->data = source.node->data;
    node->size = source.node->size;
    node->attributes = source.node->attributes | FILE_ATTRIBUTE_ARCHIVE;
    node->lastWriteTime = source.node->lastWriteTime;
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    WINSIM_API_ENTRY(INVALID_FILE_ATTRIBUTES);
    std::u16string name = fileName ? Units(fileName) : u"";
    return GetFileAttributesW(fileName ? name.c_str() : nullptr);
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes)
{
    WINSIM_API_ENTRY(FALSE);
    std::u16string name = fileName ? Units(fileName) : u"";
    return SetFileAttributesW(fileName ? name.c_str() : nullptr, fileAttributes);
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    WINSIM_API_ENTRY(FALSE);
    std::u16string name = fileName ? Units(fileName) : u"";
    return DeleteFileW(fileName ? name.c_str() : nullptr);
}

}  // extern "C"
