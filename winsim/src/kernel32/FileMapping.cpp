// File mappings and their views. A view is a host buffer holding a copy of
// the mapped bytes; a writable view writes back when flushed or unmapped.
#include <windows.h>

#include <new>

#include "ApiEntry.h"
#include "files/FileObjects.h"
#include "files/Win32Path.h"
#include "text/Windows1252.h"

namespace {

using winsim::Fail;

// Views start on multiples of the allocation granularity.
const std::uint64_t kAllocationGranularity = 65536;

bool IsWritableProtection(DWORD protect)
{
    return protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READWRITE;
}

bool IsExecutableProtection(DWORD protect)
{
    return protect == PAGE_EXECUTE_READ || protect == PAGE_EXECUTE_READWRITE || protect == PAGE_EXECUTE_WRITECOPY;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                                 DWORD maximumSizeLow, LPCWSTR name)
{
    WINSIM_API_ENTRY(nullptr);
    // Named mappings (shared between processes) are not modelled; the
    // installer maps only unnamed ones.
    if (name && *name) {
        return Fail(machine, ERROR_NOT_SUPPORTED, static_cast<HANDLE>(nullptr));
    }
    DWORD protection = protect & 0xFF;
    if (protection != PAGE_READONLY && protection != PAGE_READWRITE && protection != PAGE_WRITECOPY &&
        protection != PAGE_EXECUTE_READ && protection != PAGE_EXECUTE_READWRITE &&
        protection != PAGE_EXECUTE_WRITECOPY) {
        return Fail(machine, ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    }
    std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;

    auto mapping = std::make_shared<winsim::MappingObject>();
    mapping->protect = protection;
    if (file == INVALID_HANDLE_VALUE) {
        // Backed by the paging file: needs a size, starts as zeros.
        if (size == 0) {
            return Fail(machine, ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
        }
        mapping->node = std::make_shared<winsim::FileNode>(nullptr, u"", false, 0, machine.files.Now());
        mapping->node->Resize(size);
    } else {
        std::shared_ptr<winsim::FileObject> opened = machine.handles.FindAs<winsim::FileObject>(file);
        if (!opened) {
            return Fail(machine, ERROR_INVALID_HANDLE, static_cast<HANDLE>(nullptr));
        }
        mapping->node = opened->node;
        DWORD access = opened->access;
        if (mapping->node->IsDirectory() || !(access & FILE_READ_DATA) ||
            (IsWritableProtection(protection) && !winsim::HasWriteAccess(access)) ||
            (IsExecutableProtection(protection) && !(access & FILE_EXECUTE))) {
            return Fail(machine, ERROR_ACCESS_DENIED, static_cast<HANDLE>(nullptr));
        }
        std::uint64_t fileSize = mapping->node->size;
        if (size == 0) {
            if (fileSize == 0) {
                return Fail(machine, ERROR_FILE_INVALID, static_cast<HANDLE>(nullptr));
            }
            size = fileSize;
        } else if (size > fileSize) {
            // Only a writable mapping may grow its file.
            if (!IsWritableProtection(protection)) {
                return Fail(machine, ERROR_NOT_ENOUGH_MEMORY, static_cast<HANDLE>(nullptr));
            }
            mapping->node->Resize(size);
        }
    }
    mapping->size = size;
    HANDLE handle = machine.handles.Insert(mapping);
    machine.process.lastError = ERROR_SUCCESS;
    return handle;
}

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                                 DWORD maximumSizeLow, LPCSTR name)
{
    WINSIM_API_ENTRY(nullptr);
    std::u16string wideName = name ? winsim::AnsiToUnits(name) : u"";
    return CreateFileMappingW(file, attributes, protect, maximumSizeHigh, maximumSizeLow,
                              name ? wideName.c_str() : nullptr);
}

LPVOID WINAPI MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                            SIZE_T numberOfBytesToMap)
{
    WINSIM_API_ENTRY(nullptr);
    std::shared_ptr<winsim::MappingObject> mapping = machine.handles.FindAs<winsim::MappingObject>(fileMappingObject);
    if (!mapping) {
        return Fail(machine, ERROR_INVALID_HANDLE, static_cast<LPVOID>(nullptr));
    }
    // FILE_MAP_COPY alone (or with execute) asks for a private copy.
    bool copy = (desiredAccess & ~static_cast<DWORD>(FILE_MAP_EXECUTE)) == FILE_MAP_COPY;
    bool write = !copy && (desiredAccess & FILE_MAP_WRITE);
    if ((write && !IsWritableProtection(mapping->protect)) ||
        ((desiredAccess & FILE_MAP_EXECUTE) && !IsExecutableProtection(mapping->protect)) ||
        (desiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY | FILE_MAP_EXECUTE)) == 0) {
        return Fail(machine, ERROR_ACCESS_DENIED, static_cast<LPVOID>(nullptr));
    }
    std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % kAllocationGranularity != 0) {
        return Fail(machine, ERROR_MAPPED_ALIGNMENT, static_cast<LPVOID>(nullptr));
    }
    if (offset >= mapping->size || numberOfBytesToMap > mapping->size - offset) {
        return Fail(machine, ERROR_ACCESS_DENIED, static_cast<LPVOID>(nullptr));
    }
    std::uint64_t count = numberOfBytesToMap ? numberOfBytesToMap : mapping->size - offset;
    if (count > static_cast<std::uint64_t>(SIZE_MAX)) {
        return Fail(machine, ERROR_NOT_ENOUGH_MEMORY, static_cast<LPVOID>(nullptr));
    }
    try {
        std::unique_ptr<winsim::MappedView> view(new winsim::MappedView(
            mapping, mapping->node, offset, static_cast<std::size_t>(count), write));
        return machine.views.Add(std::move(view));
    } catch (const std::bad_alloc&) {
        return Fail(machine, ERROR_NOT_ENOUGH_MEMORY, static_cast<LPVOID>(nullptr));
    }
}

BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::MappedView* view = machine.views.Containing(baseAddress);
    if (!view) {
        return Fail(machine, ERROR_INVALID_ADDRESS, FALSE);
    }
    machine.views.Remove(view->bytes.get());
    return TRUE;
}

BOOL WINAPI FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::MappedView* view = machine.views.Containing(baseAddress);
    if (!view) {
        return Fail(machine, ERROR_INVALID_ADDRESS, FALSE);
    }
    std::size_t from = static_cast<std::size_t>(static_cast<const unsigned char*>(baseAddress) - view->bytes.get());
    std::size_t count = numberOfBytesToFlush ? numberOfBytesToFlush : view->size - from;
    view->Flush(from, count);
    return TRUE;
}

}  // extern "C"
