// The machine's volumes and files: drive letters and the DOS-device
// definitions behind them (SUBST drives), network shares reached by UNC
// paths, images in use, and the renames and deletions pending until the
// next boot.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <winsim/Clock.h>
#include <winsim/Registry.h>
#include <winsim/Volume.h>

namespace winsim {

// A rename or deletion that waits for the next boot. They live where Windows
// keeps them, in the registry value PendingFileRenameOperations of
// HKLM\System\CurrentControlSet\Control\Session Manager (REG_MULTI_SZ:
// pairs of \??\ source and target, an empty target for a deletion, a '!'
// before a target that may be replaced), so that a program reading or
// editing that value sees and changes the list the next boot runs.
struct PendingFileOperation {
    std::u16string source;  // full Win32 path
    std::u16string target;  // full Win32 path; empty: delete the source
    bool replaceExisting;
};

// Where a full Win32 path leads.
struct FileLocation {
    DWORD error = 0;  // 0, or why the path leads nowhere (3, 123, 53, 67, 21)
    Volume* volume = nullptr;
    // The volume root as written in the path (C:\ or \\server\share\),
    // after substituted drives were followed.
    std::u16string volumePath;
    // The directory that holds (or would hold) the last component; null
    // when the path names a volume root.
    std::shared_ptr<FileNode> parent;
    std::shared_ptr<FileNode> node;  // the named file or directory, when it exists
    std::u16string leafName;         // the last component; empty for a root
};

class FileSystem {
public:
    // A default machine's disk: C: fixed (\Device\HarddiskVolume1) holding
    // C:\Windows\system32\drivers, C:\Windows\SysWOW64, C:\Program Files and
    // C:\Program Files (x86).
    // The registry holds the pending renames and deletions.
    FileSystem(const Clock& clock, Registry& registry);
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Volumes. A letter gets a volume of the type with its root directory;
    // DriveType::NoRootDir defines the letter without one.
    Volume& AddDrive(char16_t letter, DriveType type);
    // A share reached as \\server\share; with a letter it is also mapped
    // to that drive.
    Volume& AddShare(const std::u16string& server, const std::u16string& share, char16_t letter = 0);
    Volume* DriveVolume(char16_t letter) const;
    Volume* ShareVolume(const std::u16string& server, const std::u16string& share) const;
    Volume* VolumeByDeviceName(const std::u16string& deviceName) const;
    const std::vector<std::unique_ptr<Volume>>& Volumes() const { return m_volumes; }

    // DOS devices: each name has a stack of targets, newest first, as
    // QueryDosDeviceW lists them. SUBST drives are "\??\C:\dir" targets.
    std::vector<std::u16string> DosDeviceTargets(const std::u16string& name) const;
    std::vector<std::u16string> DosDeviceNames() const;
    void DefineDosDevice(const std::u16string& name, const std::u16string& target);
    // Removes the newest definition, or the one equal to exactTarget when
    // given; false when there is none to remove.
    bool RemoveDosDevice(const std::u16string& name, const std::u16string* exactTarget);

    // Follows a full Win32 path (C:\... or \\server\share\..., without the
    // \\?\ prefix or . and .. parts) through substituted drives to its node.
    FileLocation Locate(const std::u16string& fullPath) const;

    // Conveniences for tests and the CLI, on full Win32 paths. Missing
    // directories on the way are created.
    FileNode& MakeDirectory(const std::u16string& fullPath);
    FileNode& MakeFile(const std::u16string& fullPath, const std::vector<unsigned char>& contents);
    FileNode& MakeFile(const std::u16string& fullPath, const std::string& contents);
    std::shared_ptr<FileNode> Find(const std::u16string& fullPath) const;
    bool Exists(const std::u16string& fullPath) const { return Find(fullPath) != nullptr; }

    // Images in use: a loaded driver's or program's file cannot be deleted
    // or written while locked. False when the file does not exist (or, for
    // unlocking, is not locked).
    bool LockImage(const std::u16string& fullPath);
    bool UnlockImage(const std::u16string& fullPath);
    bool IsImageInUse(const std::u16string& fullPath) const;

    // Another program holds the file open with these rights and sharing
    // until it closes it or the machine shuts down (what the installer's
    // process ends does not close it). False when there is no such file or
    // the open conflicts with the opens already there.
    bool OpenElsewhere(const std::u16string& fullPath, DWORD access, DWORD share);
    bool CloseElsewhere(const std::u16string& fullPath);

    // Appends to the registry value, as MoveFileExW does.
    void SchedulePendingOperation(const PendingFileOperation& operation);
    // The value's pairs as full Win32 paths, in order.
    std::vector<PendingFileOperation> PendingOperations() const;
    // The value's strings: pairs of source and target in NT form
    // (\??\C:\..., \??\UNC\server\share\...), an empty target for a
    // deletion, a target starting with '!' when it may be replaced.
    std::vector<std::u16string> PendingFileRenameOperations() const;

    // The machine shuts down: DOS-device definitions made at run time go
    // (the drive letters of volumes stay) and images are no longer in use.
    // Open handles and views must be gone first (the process ended).
    void OnShutdown();
    // At boot the session manager runs the pending renames and deletions in
    // order, one that no longer applies skipped, and deletes the value.
    void RunPendingOperations();
    // Both, for a machine without services to load in between.
    void OnReboot();
    // The full path by which a linked node is reached now (through its
    // volume's drive letter, else its share); empty when it is unlinked.
    std::u16string PathOf(const FileNode& node) const;

    // For nodes the API creates.
    std::uint64_t NextFileIndex() { return m_nextFileIndex++; }

    // For saving and loading a machine: the definitions that volumes give
    // their drive letters (upper-cased name -> target; they survive reboots
    // whatever happened to the DOS-device stacks), and the file index that
    // NextFileIndex will hand out next.
    const std::map<std::u16string, std::u16string>& PermanentDosDevices() const { return m_permanentDevices; }
    std::uint64_t PeekNextFileIndex() const { return m_nextFileIndex; }
    void SetNextFileIndex(std::uint64_t index) { m_nextFileIndex = index; }
    std::uint64_t Now() const { return m_clock.SystemTime(); }

private:
    Volume& AddVolume(DriveType type);
    std::shared_ptr<FileNode> MakeNode(const std::u16string& fullPath, bool directory);
    void RunPendingOperation(const PendingFileOperation& operation);

    const Clock& m_clock;
    Registry& m_registry;
    std::vector<std::unique_ptr<Volume>> m_volumes;
    // Upper-cased name -> targets, oldest first.
    std::map<std::u16string, std::vector<std::u16string>> m_dosDevices;
    // Names with a definition from a volume (they survive reboots).
    std::map<std::u16string, std::u16string> m_permanentDevices;
    struct ForeignOpen {
        std::shared_ptr<FileNode> node;
        std::list<ShareRecord>::iterator record;
    };
    std::vector<ForeignOpen> m_foreignOpens;
    std::uint64_t m_nextFileIndex = 16;
    unsigned int m_nextHarddiskVolume = 1;
    unsigned int m_nextCdRom = 0;
    unsigned int m_nextRemote = 0;
};

}  // namespace winsim
