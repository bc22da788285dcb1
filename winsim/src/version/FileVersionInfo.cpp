// version.dll: GetFileVersionInfoSizeW and GetFileVersionInfoW read the
// RT_VERSION resource of an image file.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ApiEntry.h"
#include "files/FileObjects.h"
#include "files/Win32Path.h"
#include "version/VersionBlocks.h"
#include "version/VersionQueryRoom.h"
#include "version/VersionResource.h"

namespace {

using winsim::Fail;

// Reads the version resource of the named file. The file is opened for
// reading as the loader opens a data file, so a handle that shares no
// reading keeps it out.
bool ReadVersionResource(winsim::Machine& machine, LPCWSTR fileName, winsim::VersionResource& resource)
{
    if (!fileName) {
        return Fail(machine, ERROR_INVALID_PARAMETER, false);
    }
    winsim::FileLocation location = winsim::LocatePath(machine, winsim::ParseWin32Path(machine, fileName));
    if (location.error != 0) {
        return Fail(machine, location.error, false);
    }
    if (!location.node) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, false);
    }
    const winsim::FileNode& node = *location.node;
    if (node.IsDirectory() || node.deletePending) {
        return Fail(machine, ERROR_ACCESS_DENIED, false);
    }
    if (!winsim::SharingAllows(node, FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE)) {
        return Fail(machine, ERROR_SHARING_VIOLATION, false);
    }
    resource = winsim::FindVersionResource(node);
    if (resource.error != 0) {
        return Fail(machine, resource.error, false);
    }
    // Too short for even the root node's header: no version data.
    if (resource.data.size() < 6) {
        return Fail(machine, ERROR_RESOURCE_DATA_NOT_FOUND, false);
    }
    return true;
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle)
{
    WINSIM_API_ENTRY(0);
    if (handle) {
        *handle = 0;
    }
    winsim::VersionResource resource;
    if (!ReadVersionResource(machine, fileName, resource)) {
        return 0;
    }
    machine.process.lastError = ERROR_SUCCESS;
    return winsim::VersionInfoSize(resource.data.size());
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data)
{
    WINSIM_API_ENTRY(FALSE);
    if (!data) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    // Room for less than a node header cannot hold a block to query.
    if (length < 6) {
        return Fail(machine, ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    winsim::VersionResource resource;
    if (!ReadVersionResource(machine, fileName, resource)) {
        return FALSE;
    }
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const std::size_t copied = std::min<std::size_t>(length, resource.data.size());
    std::memcpy(bytes, resource.data.data(), copied);
    winsim::PrepareVersionBlock(bytes, copied, length);
    machine.process.lastError = ERROR_SUCCESS;
    return TRUE;
}

}  // extern "C"
