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

// A CreateFileW call's wishes, in the terms its checks use.
struct OpenRequest {
    DWORD access;  // generic rights mapped, DELETE added for delete-on-close
    DWORD shareMode;
    DWORD disposition;
    DWORD flagsAndAttributes;
    bool deleteOnClose;
    bool changes;    // writes data, attributes or extended attributes, or deletes
    bool truncates;  // CREATE_ALWAYS or TRUNCATE_EXISTING
};

OpenRequest MakeRequest(DWORD desiredAccess, DWORD shareMode, DWORD disposition, DWORD flagsAndAttributes)
{
    OpenRequest request{winsim::MapGenericFileAccess(desiredAccess), shareMode, disposition, flagsAndAttributes,
                        (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0, false, false};
    if (request.deleteOnClose) {
        request.access |= DELETE;
    }
    request.changes = winsim::HasWriteAccess(request.access) || (request.access & DELETE) ||
                      (request.access & (FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA));
    request.truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    return request;
}

// Why an existing file (not a directory) cannot be opened as asked; 0 when
// it can.
DWORD RefuseExistingFile(const winsim::FileNode& node, const winsim::Win32Path& path, const OpenRequest& request)
{
    if (path.trailingSeparator) {
        return ERROR_INVALID_NAME;
    }
    if (request.disposition == TRUNCATE_EXISTING && !winsim::HasWriteAccess(request.access)) {
        return ERROR_INVALID_PARAMETER;
    }
    bool readOnly = (node.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && (winsim::HasWriteAccess(request.access) || (request.access & DELETE) || request.truncates)) {
        return ERROR_ACCESS_DENIED;
    }
    // Overwriting a hidden or system file must say so again.
    DWORD kept = node.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (request.disposition == CREATE_ALWAYS && (request.flagsAndAttributes & kept) != kept) {
        return ERROR_ACCESS_DENIED;
    }
    if (node.imageLocks > 0 && (winsim::HasWriteAccess(request.access) || request.truncates)) {
        return ERROR_SHARING_VIOLATION;
    }
    return 0;
}

// Why the existing file or directory cannot be opened as asked; 0 when it
// can.
DWORD RefuseExisting(winsim::Machine& machine, const winsim::Win32Path& path, const winsim::FileLocation& location,
                     const OpenRequest& request)
{
    const winsim::FileNode& node = *location.node;
    if (node.deletePending) {
        return ERROR_ACCESS_DENIED;
    }
    if (request.disposition == CREATE_NEW) {
        return ERROR_FILE_EXISTS;
    }
    if (node.IsDirectory()) {
        // Directories open only for their attributes and times, and only
        // with backup semantics.
        if (request.truncates || !(request.flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
            return ERROR_ACCESS_DENIED;
        }
    } else if (DWORD refused = RefuseExistingFile(node, path, request)) {
        return refused;
    }
    if ((request.changes || request.truncates) &&
        winsim::WriteDenied(machine, location.parent ? location.parent.get() : &node)) {
        return ERROR_ACCESS_DENIED;
    }
    if (!winsim::SharingAllows(node, request.access, request.shareMode)) {
        return ERROR_SHARING_VIOLATION;
    }
    if (request.truncates && !node.IsDirectory() && node.mappedViews > 0) {
        return ERROR_USER_MAPPED_FILE;
    }
    return 0;
}

// Truncates the file where the disposition says so; answers the last error
// of the success (ERROR_ALREADY_EXISTS where the disposition could create).
DWORD OpenExisting(winsim::Machine& machine, winsim::FileNode& node, const OpenRequest& request)
{
    if (request.truncates && !node.IsDirectory()) {
        node.Resize(0);
        node.lastWriteTime = machine.files.Now();
        if (request.disposition == CREATE_ALWAYS) {
            node.attributes = (request.flagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
        }
    }
    if (request.disposition == CREATE_ALWAYS || request.disposition == OPEN_ALWAYS) {
        return ERROR_ALREADY_EXISTS;
    }
    return ERROR_SUCCESS;
}

// Why a missing file cannot be created as asked; 0 when it can.
DWORD RefuseNew(winsim::Machine& machine, const winsim::Win32Path& path, const winsim::FileLocation& location,
                const OpenRequest& request)
{
    if (request.disposition == OPEN_EXISTING || request.disposition == TRUNCATE_EXISTING) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (path.trailingSeparator || !location.parent) {
        return ERROR_INVALID_NAME;
    }
    if (winsim::WriteDenied(machine, location.parent.get())) {
        return ERROR_ACCESS_DENIED;
    }
    return 0;
}

std::shared_ptr<winsim::FileNode> CreateNew(winsim::Machine& machine, const winsim::FileLocation& location,
                                            const OpenRequest& request)
{
    auto node = std::make_shared<winsim::FileNode>(location.volume, location.leafName, false,
                                                   machine.files.NextFileIndex(), machine.files.Now());
    node->attributes = (request.flagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    location.parent->AddChild(node);
    return node;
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

    const OpenRequest request = MakeRequest(desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
    std::shared_ptr<winsim::FileNode> node = location.node;
    DWORD resultError = ERROR_SUCCESS;
    if (node) {
        if (DWORD refused = RefuseExisting(machine, path, location, request)) {
            return Fail(machine, refused, INVALID_HANDLE_VALUE);
        }
        resultError = OpenExisting(machine, *node, request);
    } else {
        if (DWORD refused = RefuseNew(machine, path, location, request)) {
            return Fail(machine, refused, INVALID_HANDLE_VALUE);
        }
        node = CreateNew(machine, location, request);
    }

    HANDLE handle = machine.handles.Insert(
        std::make_shared<winsim::FileObject>(node, request.access, request.shareMode, request.deleteOnClose));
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
