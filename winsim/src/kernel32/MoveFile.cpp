// MoveFileExW: renames now, or (MOVEFILE_DELAY_UNTIL_REBOOT) recorded as a
// rename or deletion that the next boot performs. Late-bound: older systems
// lack it.
#include <windows.h>

#include "ApiEntry.h"
#include "ExportRegistry.h"
#include "files/FileObjects.h"
#include "files/Win32Path.h"

namespace {

using winsim::Fail;

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsWithin(const winsim::FileNode* node, const winsim::FileNode* folder)
{
    for (; node; node = node->Parent()) {
        if (node == folder) {
            return true;
        }
    }
    return false;
}

BOOL ScheduleAtBoot(winsim::Machine& machine, LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    // Recorded in HKLM, which a standard user may not write.
    if (!machine.facts.isAdministrator) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    winsim::Win32Path source = winsim::ParseWin32Path(machine, existingFileName);
    if (source.error != 0 || source.isDevice) {
        return Fail(machine, source.isDevice ? ERROR_INVALID_PARAMETER : source.error, FALSE);
    }
    winsim::PendingFileOperation operation{source.fullPath, u"", (flags & MOVEFILE_REPLACE_EXISTING) != 0};
    if (newFileName) {
        winsim::Win32Path target = winsim::ParseWin32Path(machine, newFileName);
        if (target.error != 0 || target.isDevice) {
            return Fail(machine, target.isDevice ? ERROR_INVALID_PARAMETER : target.error, FALSE);
        }
        operation.target = target.fullPath;
    }
    machine.files.SchedulePendingOperation(operation);
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    WINSIM_API_ENTRY(FALSE);
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        if (flags & MOVEFILE_COPY_ALLOWED) {
            return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
        }
        return ScheduleAtBoot(machine, existingFileName, newFileName, flags);
    }
    if (!newFileName) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    winsim::Win32Path sourcePath = winsim::ParseWin32Path(machine, existingFileName);
    winsim::FileLocation source = winsim::LocatePath(machine, sourcePath);
    if (source.error != 0) {
        return Fail(machine, source.error, FALSE);
    }
    if (!source.node) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, FALSE);
    }
    winsim::FileLocation target = winsim::LocatePath(machine, winsim::ParseWin32Path(machine, newFileName));
    if (target.error != 0) {
        return Fail(machine, target.error, FALSE);
    }
    winsim::FileNode& node = *source.node;
    if (!source.parent || !target.parent || node.deletePending || IsWithin(target.parent.get(), &node) ||
        winsim::WriteDenied(machine, source.parent.get()) || winsim::WriteDenied(machine, target.parent.get())) {
        return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (!winsim::SharingAllows(node, DELETE, kShareAll)) {
        return Fail(machine, ERROR_SHARING_VIOLATION, FALSE);
    }
    bool sameNode = target.node == source.node;
    if (target.node && !sameNode) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            return Fail(machine, ERROR_ALREADY_EXISTS, FALSE);
        }
        const winsim::FileNode& existing = *target.node;
        if (existing.IsDirectory() || node.IsDirectory() || (existing.attributes & FILE_ATTRIBUTE_READONLY) ||
            existing.imageLocks > 0 || existing.mappedViews > 0 || !existing.opens.empty()) {
            return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
        }
    }
    if (target.volume != source.volume) {
        // Another volume: only a file, and only as a copy and a deletion.
        if (node.IsDirectory() || !(flags & MOVEFILE_COPY_ALLOWED)) {
            return Fail(machine, ERROR_NOT_SAME_DEVICE, FALSE);
        }
        if ((node.attributes & FILE_ATTRIBUTE_READONLY) || node.imageLocks > 0 || node.mappedViews > 0 ||
            !node.opens.empty()) {
            return Fail(machine, ERROR_ACCESS_DENIED, FALSE);
        }
        if (target.node) {
            target.parent->Unlink(*target.node);
        }
        auto copy = std::make_shared<winsim::FileNode>(target.volume, target.leafName, false,
                                                       machine.files.NextFileIndex(), node.creationTime);
        copy->data = node.data;
        copy->size = node.size;
        copy->attributes = node.attributes;
        copy->lastAccessTime = node.lastAccessTime;
        copy->lastWriteTime = node.lastWriteTime;
        target.parent->AddChild(copy);
        source.parent->Unlink(node);
        return TRUE;
    }
    if (target.node && !sameNode) {
        target.parent->Unlink(*target.node);
    }
    std::shared_ptr<winsim::FileNode> moved = source.parent->Unlink(node);
    moved->name = target.leafName;
    target.parent->AddChild(moved);
    return TRUE;
}
WINSIM_EXPORT("kernel32.dll", MoveFileExW);

}  // extern "C"
