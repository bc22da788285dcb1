// CreateFileW/A and CloseHandle: opening files, directories and devices
// with Windows' dispositions, share modes and access checks.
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

HANDLE OpenDevice(winsim::Machine& machine, const std::u16string& name, DWORD access)
{
    const winsim::Device* device = machine.devices.Find(name);
    if (!device) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    DWORD refused = device->model->Open(access);
    if (refused != 0) {
        return Fail(machine, refused, INVALID_HANDLE_VALUE);
    }
    HANDLE handle = machine.handles.Insert(std::make_shared<winsim::DeviceObject>(device->model, access));
    machine.process.lastError = ERROR_SUCCESS;
    return handle;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    WINSIM_API_ENTRY(INVALID_HANDLE_VALUE);
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        return Fail(machine, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    winsim::Win32Path path = winsim::ParseWin32Path(machine, fileName);
    if (path.error != 0) {
        return Fail(machine, path.error, INVALID_HANDLE_VALUE);
    }
    if (path.isDevice) {
        return OpenDevice(machine, path.deviceName, desiredAccess);
    }
    winsim::FileLocation location = machine.files.Locate(path.fullPath);
    if (location.error != 0) {
        return Fail(machine, location.error, INVALID_HANDLE_VALUE);
    }

    DWORD access = winsim::MapGenericFileAccess(desiredAccess);
    bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    if (deleteOnClose) {
        access |= DELETE;
    }
    bool changes = winsim::HasWriteAccess(access) || (access & DELETE) ||
                   (access & (FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA));
    bool truncates = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
    std::shared_ptr<winsim::FileNode> node = location.node;
    DWORD resultError = ERROR_SUCCESS;

    if (node) {
        if (node->deletePending) {
            return Fail(machine, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        if (creationDisposition == CREATE_NEW) {
            return Fail(machine, ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        }
        if (node->IsDirectory()) {
            // Directories open only for their attributes and times, and only
            // with backup semantics.
            if (truncates || !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
                return Fail(machine, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            }
        } else {
            if (path.trailingSeparator) {
                return Fail(machine, ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
            }
            if (creationDisposition == TRUNCATE_EXISTING && !winsim::HasWriteAccess(access)) {
                return Fail(machine, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
            }
            bool readOnly = (node->attributes & FILE_ATTRIBUTE_READONLY) != 0;
            if (readOnly && (winsim::HasWriteAccess(access) || (access & DELETE) || truncates)) {
                return Fail(machine, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            }
            // Overwriting a hidden or system file must say so again.
            DWORD kept = node->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            if (creationDisposition == CREATE_ALWAYS && (flagsAndAttributes & kept) != kept) {
                return Fail(machine, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            }
            if (node->imageLocks > 0 && (winsim::HasWriteAccess(access) || truncates)) {
                return Fail(machine, ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
            }
        }
        if ((changes || truncates) && winsim::WriteDenied(machine, location.parent ? location.parent.get() : node.get())) {
            return Fail(machine, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        if (!winsim::SharingAllows(*node, access, shareMode)) {
            return Fail(machine, ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
        }
        if (truncates && !node->IsDirectory()) {
            if (node->mappedViews > 0) {
                return Fail(machine, ERROR_USER_MAPPED_FILE, INVALID_HANDLE_VALUE);
            }
            node->Resize(0);
            node->lastWriteTime = machine.files.Now();
            if (creationDisposition == CREATE_ALWAYS) {
                node->attributes = (flagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
            }
        }
        if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) {
            resultError = ERROR_ALREADY_EXISTS;
        }
    } else {
        if (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING) {
            return Fail(machine, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        }
        if (path.trailingSeparator || !location.parent) {
            return Fail(machine, ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
        }
        if (winsim::WriteDenied(machine, location.parent.get())) {
            return Fail(machine, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        node = std::make_shared<winsim::FileNode>(location.volume, location.leafName, false,
                                                  machine.files.NextFileIndex(), machine.files.Now());
        node->attributes = (flagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
        location.parent->AddChild(node);
    }

    HANDLE handle = machine.handles.Insert(std::make_shared<winsim::FileObject>(node, access, shareMode, deleteOnClose));
    machine.process.lastError = resultError;
    return handle;
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile)
{
    WINSIM_API_ENTRY(INVALID_HANDLE_VALUE);
    if (!fileName) {
        return CreateFileW(nullptr, desiredAccess, shareMode, securityAttributes, creationDisposition,
                           flagsAndAttributes, templateFile);
    }
    std::u16string name = winsim::AnsiToUnits(fileName);
    return CreateFileW(name.c_str(), desiredAccess, shareMode, securityAttributes, creationDisposition,
                       flagsAndAttributes, templateFile);
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    WINSIM_API_ENTRY(FALSE);
    // Closing the current-process pseudo handle does nothing, as on Windows.
    if (object == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1))) {
        return TRUE;
    }
    // Searches close with FindClose.
    if (machine.handles.FindAs<winsim::FindObject>(object) || !machine.handles.Close(object)) {
        return Fail(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

}  // extern "C"
