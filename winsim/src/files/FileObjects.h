// What kernel32's file handles refer to: open files, devices, mappings and
// searches.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <winsim/Devices.h>
#include <winsim/KernelHandleTable.h>
#include <winsim/Volume.h>
#include <winsim/fileapi.h>

namespace winsim {

// Generic rights mapped to the specific file rights they stand for.
DWORD MapGenericFileAccess(DWORD access);
bool HasReadAccess(DWORD access);   // read or execute data
bool HasWriteAccess(DWORD access);  // write or append data
// True when an open with this access and share mode fits the handles
// already open on the node.
bool SharingAllows(const FileNode& node, DWORD access, DWORD share);

class FileObject : public KernelObject {
public:
    FileObject(std::shared_ptr<FileNode> node, DWORD access, DWORD share, bool deleteOnClose);
    ~FileObject() override;

    std::shared_ptr<FileNode> node;
    DWORD access;  // specific rights
    std::uint64_t position = 0;

private:
    std::list<ShareRecord>::iterator m_record;
    bool m_deleteOnClose;
};

class DeviceObject : public KernelObject {
public:
    DeviceObject(std::shared_ptr<DriverModel> model, DWORD access);
    ~DeviceObject() override;

    std::shared_ptr<DriverModel> model;
    DWORD access;
};

// Holds the file's node, not its handle: as on Windows, the share modes of
// the handle end when it closes, while the mapping still reaches the bytes.
class MappingObject : public KernelObject {
public:
    std::shared_ptr<FileNode> node;  // the file's node, or an unlinked one for the paging file
    DWORD protect;
    std::uint64_t size;
};

class FindObject : public KernelObject {
public:
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
};

}  // namespace winsim
