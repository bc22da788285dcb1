// A volume of the simulated machine and the files and directories on it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

// The GetDriveTypeW values.
enum class DriveType : unsigned int {
    Unknown = 0,
    NoRootDir = 1,  // a letter that answers no root directory (no medium)
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

class Volume;

// How one open handle uses a file: what it may do and what it lets others do.
struct ShareRecord {
    DWORD access;  // the handle's rights, generic rights already mapped
    DWORD share;   // FILE_SHARE_* bits
};

// A file or a directory. Nodes are shared: an open handle keeps a deleted
// file's node alive until it closes, as Windows keeps the file object.
class FileNode {
public:
    FileNode(Volume* volume, const std::u16string& name, bool directory, std::uint64_t fileIndex,
             std::uint64_t time);

    bool IsDirectory() const;
    Volume* GetVolume() const { return m_volume; }
    FileNode* Parent() const { return m_parent; }
    // True while the node is reachable from its volume's root.
    bool IsLinked() const;

    // The name keeps the case it was created with; lookups ignore case.
    std::u16string name;
    // FILE_ATTRIBUTE_* bits; FILE_ATTRIBUTE_DIRECTORY for directories, no
    // FILE_ATTRIBUTE_NORMAL (callers report 0 as NORMAL).
    DWORD attributes;
    std::uint64_t creationTime;
    std::uint64_t lastAccessTime;
    std::uint64_t lastWriteTime;
    std::uint64_t fileIndex;

    // The contents: `size` bytes, of which those past data.size() read as
    // zeros. The sparse tail lets a machine hold a 4 GiB file cheaply.
    std::vector<unsigned char> data;
    std::uint64_t size = 0;

    // Reads count bytes at offset (within the size) into out.
    void Read(std::uint64_t offset, std::size_t count, unsigned char* out) const;
    // Writes, growing the file when the write ends past its end.
    void Write(std::uint64_t offset, const unsigned char* bytes, std::size_t count);
    // Truncates or extends; new bytes read as zeros.
    void Resize(std::uint64_t newSize);
    std::vector<unsigned char> Contents() const;

    // Children of a directory in creation order.
    const std::vector<std::shared_ptr<FileNode>>& Children() const { return m_children; }
    std::shared_ptr<FileNode> FindChild(const std::u16string& childName) const;
    FileNode& AddChild(std::shared_ptr<FileNode> child);
    // Takes the child out of this directory; its node lives on while shared.
    std::shared_ptr<FileNode> Unlink(FileNode& child);

    // Run-time state, gone at reboot.
    std::list<ShareRecord> opens;
    // A handle closed: drops its record, and a file deleted while open goes
    // with the last one.
    void CloseOpen(std::list<ShareRecord>::iterator record);
    unsigned int imageLocks = 0;   // loaded as a driver or program image
    unsigned int mappedViews = 0;  // views of mappings over this file
    bool deletePending = false;    // deleted while open with delete sharing

private:
    Volume* m_volume;
    FileNode* m_parent = nullptr;
    std::vector<std::shared_ptr<FileNode>> m_children;
};

class Volume {
public:
    Volume(DriveType type, unsigned int deviceNumber, DWORD serialNumber, std::uint64_t time);
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    DriveType Type() const { return m_type; }
    // The NT device the volume is, such as \Device\HarddiskVolume1.
    std::u16string DeviceName() const;
    DWORD SerialNumber() const { return m_serialNumber; }
    // Null for a letter without a root directory.
    FileNode* Root() const { return m_root.get(); }
    const std::shared_ptr<FileNode>& RootNode() const { return m_root; }

    // A remote volume's share, as \\server\share; empty for local volumes.
    std::u16string uncRoot;
    std::u16string label;

private:
    DriveType m_type;
    unsigned int m_deviceNumber;
    DWORD m_serialNumber;
    std::shared_ptr<FileNode> m_root;
};

}  // namespace winsim
