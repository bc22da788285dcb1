// Reading, writing, sizes, the file pointer and times on open file handles.
#include <windows.h>

#include <cstring>

#include "ApiEntry.h"
#include "files/FileObjects.h"
#include "files/Win32Path.h"

namespace {

using winsim::Fail;

DWORD ReportedAttributes(const winsim::FileNode& node)
{
    return node.attributes == 0 ? FILE_ATTRIBUTE_NORMAL : node.attributes;
}

// The file object behind a handle; sets the error when the handle is not
// an open file (a device answers ERROR_INVALID_FUNCTION, as a driver
// without the request does).
std::shared_ptr<winsim::FileObject> FileOf(winsim::Machine& machine, HANDLE handle)
{
    std::shared_ptr<winsim::FileObject> file = machine.handles.FindAs<winsim::FileObject>(handle);
    if (!file) {
        bool device = machine.handles.FindAs<winsim::DeviceObject>(handle) != nullptr;
        machine.process.lastError = device ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE;
    }
    return file;
}

// ReadFile's and WriteFile's checks before they move bytes: somewhere to
// answer the count, a file rather than a directory, and the access
// (`allowed`); 0 when the transfer may go.
DWORD RefuseTransfer(const winsim::FileObject& file, LPDWORD count, LPOVERLAPPED overlapped, bool allowed)
{
    if (!count && !overlapped) {
        return ERROR_INVALID_PARAMETER;
    }
    if (file.node->IsDirectory()) {
        return ERROR_INVALID_FUNCTION;
    }
    return allowed ? 0 : ERROR_ACCESS_DENIED;
}

// An overlapped structure names the offset the transfer starts at.
void StartAt(winsim::FileObject& file, const OVERLAPPED* overlapped)
{
    if (overlapped) {
        file.position = (static_cast<std::uint64_t>(overlapped->u.s.OffsetHigh) << 32) | overlapped->u.s.Offset;
    }
}

// Moves the file pointer past the bytes moved and answers their count.
void Moved(winsim::FileObject& file, DWORD count, LPDWORD countAnswer, LPOVERLAPPED overlapped)
{
    file.position += count;
    if (countAnswer) {
        *countAnswer = count;
    }
    if (overlapped) {
        overlapped->InternalHigh = count;
    }
}

// The file object behind a handle for a call that answers into `answer`;
// null, with the error set, when `answer` is null as well.
std::shared_ptr<winsim::FileObject> FileAnswering(winsim::Machine& machine, HANDLE handle, const void* answer)
{
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (file && !answer) {
        return Fail(machine, ERROR_INVALID_PARAMETER, std::shared_ptr<winsim::FileObject>());
    }
    return file;
}

// The file object behind a handle opened with `access`; null, with the
// error set, otherwise.
std::shared_ptr<winsim::FileObject> FileWith(winsim::Machine& machine, HANDLE handle, DWORD access)
{
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (file && !(file->access & access)) {
        return Fail(machine, ERROR_ACCESS_DENIED, std::shared_ptr<winsim::FileObject>());
    }
    return file;
}

}  // namespace

extern "C" {

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (!file) {
        return FALSE;
    }
    if (DWORD refused = RefuseTransfer(*file, bytesRead, overlapped, (file->access & FILE_READ_DATA) != 0)) {
        return Fail(machine, refused, FALSE);
    }
    StartAt(*file, overlapped);
    const winsim::FileNode& node = *file->node;
    std::uint64_t available = node.size > file->position ? node.size - file->position : 0;
    DWORD count = available < bytesToRead ? static_cast<DWORD>(available) : bytesToRead;
    if (count > 0) {
        node.Read(file->position, count, static_cast<unsigned char*>(buffer));
    }
    Moved(*file, count, bytesRead, overlapped);
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (!file) {
        return FALSE;
    }
    if (DWORD refused = RefuseTransfer(*file, bytesWritten, overlapped, winsim::HasWriteAccess(file->access))) {
        return Fail(machine, refused, FALSE);
    }
    if (bytesToWrite > 0 && !buffer) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    StartAt(*file, overlapped);
    file->node->Write(file->position, static_cast<const unsigned char*>(buffer), bytesToWrite);
    file->node->lastWriteTime = machine.files.Now();
    Moved(*file, bytesToWrite, bytesWritten, overlapped);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD fileSizeHigh)
{
    WINSIM_API_ENTRY(INVALID_FILE_SIZE);
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (!file) {
        return INVALID_FILE_SIZE;
    }
    std::uint64_t size = file->node->size;
    if (fileSizeHigh) {
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    }
    // A size whose low word is 0xFFFFFFFF is told from a failure by the
    // last error, so success clears it.
    machine.process.lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(size);
}

BOOL WINAPI GetFileSizeEx(HANDLE handle, PLARGE_INTEGER fileSize)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileAnswering(machine, handle, fileSize);
    if (!file) {
        return FALSE;
    }
    fileSize->QuadPart = static_cast<LONGLONG>(file->node->size);
    return TRUE;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileAnswering(machine, handle, information);
    if (!file) {
        return FALSE;
    }
    const winsim::FileNode& node = *file->node;
    information->dwFileAttributes = ReportedAttributes(node);
    information->ftCreationTime = winsim::ToFileTime(node.creationTime);
    information->ftLastAccessTime = winsim::ToFileTime(node.lastAccessTime);
    information->ftLastWriteTime = winsim::ToFileTime(node.lastWriteTime);
    information->dwVolumeSerialNumber = node.GetVolume() ? node.GetVolume()->SerialNumber() : 0;
    information->nFileSizeHigh = static_cast<DWORD>(node.size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(node.size);
    information->nNumberOfLinks = node.IsLinked() ? 1 : 0;
    information->nFileIndexHigh = static_cast<DWORD>(node.fileIndex >> 32);
    information->nFileIndexLow = static_cast<DWORD>(node.fileIndex);
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod)
{
    WINSIM_API_ENTRY(INVALID_SET_FILE_POINTER);
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (!file) {
        return INVALID_SET_FILE_POINTER;
    }
    long long distance = distanceToMove;
    if (distanceToMoveHigh) {
        distance = static_cast<long long>((static_cast<unsigned long long>(static_cast<DWORD>(*distanceToMoveHigh)) << 32) |
                                          static_cast<DWORD>(distanceToMove));
    }
    long long base = 0;
    switch (moveMethod) {
    case FILE_BEGIN:
        break;
    case FILE_CURRENT:
        base = static_cast<long long>(file->position);
        break;
    case FILE_END:
        base = static_cast<long long>(file->node->size);
        break;
    default:
        return Fail(machine, ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    long long position = base + distance;
    if (position < 0) {
        return Fail(machine, ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    }
    if (!distanceToMoveHigh && position > 0xFFFFFFFFll) {
        return Fail(machine, ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    file->position = static_cast<std::uint64_t>(position);
    if (distanceToMoveHigh) {
        *distanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    }
    // A position whose low word is 0xFFFFFFFF is told from a failure by the
    // last error, so success clears it.
    machine.process.lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(position);
}

BOOL WINAPI SetEndOfFile(HANDLE handle)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileOf(machine, handle);
    if (!file) {
        return FALSE;
    }
    if (!winsim::HasWriteAccess(file->access) || file->node->IsDirectory()) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (file->position < file->node->size && file->node->mappedViews > 0) {
        return Fail(machine, ERROR_USER_MAPPED_FILE, FALSE);
    }
    file->node->Resize(file->position);
    file->node->lastWriteTime = machine.files.Now();
    return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE handle, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileWith(machine, handle, FILE_READ_ATTRIBUTES);
    if (!file) {
        return FALSE;
    }
    if (creationTime) {
        *creationTime = winsim::ToFileTime(file->node->creationTime);
    }
    if (lastAccessTime) {
        *lastAccessTime = winsim::ToFileTime(file->node->lastAccessTime);
    }
    if (lastWriteTime) {
        *lastWriteTime = winsim::ToFileTime(file->node->lastWriteTime);
    }
    return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE handle, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                        const FILETIME* lastWriteTime)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FileObject> file = FileWith(machine, handle, FILE_WRITE_ATTRIBUTES);
    if (!file) {
        return FALSE;
    }
    // Null, 0 and all bits set leave a time as it is.
    auto apply = [](const FILETIME* time, std::uint64_t& field) {
        if (!time) {
            return;
        }
        std::uint64_t value = winsim::FromFileTime(*time);
        if (value != 0 && value != ~0ull) {
            field = value;
        }
    };
    apply(creationTime, file->node->creationTime);
    apply(lastAccessTime, file->node->lastAccessTime);
    apply(lastWriteTime, file->node->lastWriteTime);
    return TRUE;
}

}  // extern "C"
