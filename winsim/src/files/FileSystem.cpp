#include <winsim/FileSystem.h>

#include <cstdio>
#include <cstdlib>

#include <winsim/NameCompare.h>
#include <winsim/errors.h>
#include <winsim/fileapi.h>

#include "files/FileObjects.h"
#include "files/PathText.h"

namespace winsim {

namespace {

const std::u16string kNtPrefix = u"\\??\\";
const std::u16string kRedirectorPrefix = u"\\Device\\LanmanRedirector\\;";
// Substituted drives may stand for other substituted drives; a loop of
// definitions ends here instead of recursing for ever.
const int kMaxSubstitutionDepth = 8;

[[noreturn]] void SetUpError(const char* what, const std::u16string& path)
{
    std::fprintf(stderr, "winsim: %s: %s\n", what, PathText::Narrow(path).c_str());
    std::abort();
}

std::u16string DriveName(char16_t letter)
{
    return std::u16string(1, UpcaseUnit(letter)) + u":";
}

FileLocation Failure(DWORD error)
{
    FileLocation location;
    location.error = error;
    return location;
}

// Walks the components below a volume's root.
FileLocation Walk(Volume* volume, const std::u16string& volumePath, const std::vector<std::u16string>& parts)
{
    if (!volume || !volume->Root()) {
        return Failure(ERROR_PATH_NOT_FOUND);
    }
    FileLocation location;
    location.volume = volume;
    location.volumePath = volumePath;
    std::shared_ptr<FileNode> current = volume->RootNode();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!PathText::IsValidComponent(parts[i])) {
            return Failure(ERROR_INVALID_NAME);
        }
        if (i + 1 == parts.size()) {
            location.parent = current;
            location.leafName = parts[i];
            location.node = current->FindChild(parts[i]);
            return location;
        }
        std::shared_ptr<FileNode> next = current->FindChild(parts[i]);
        if (!next || !next->IsDirectory()) {
            return Failure(ERROR_PATH_NOT_FOUND);
        }
        current = next;
    }
    location.node = current;
    return location;
}

}  // namespace

FileSystem::FileSystem(const Clock& clock, Registry& registry) : m_clock(clock), m_registry(registry)
{
    AddDrive(u'C', DriveType::Fixed);
    MakeDirectory(u"C:\\Windows\\system32\\drivers");
    MakeDirectory(u"C:\\Windows\\SysWOW64");
    MakeDirectory(u"C:\\Program Files");
    MakeDirectory(u"C:\\Program Files (x86)");
}

Volume& FileSystem::AddVolume(DriveType type)
{
    unsigned int number = 0;
    if (type == DriveType::CdRom) {
        number = m_nextCdRom++;
    } else if (type == DriveType::Remote) {
        number = m_nextRemote++;
    } else {
        number = m_nextHarddiskVolume++;
    }
    DWORD serial = 0x1C2B3A40u + static_cast<DWORD>(m_volumes.size()) * 0x01010101u;
    m_volumes.push_back(std::unique_ptr<Volume>(new Volume(type, number, serial, Clock::kDefaultSystemTime)));
    return *m_volumes.back();
}

Volume& FileSystem::AddDrive(char16_t letter, DriveType type)
{
    if (!PathText::IsDriveLetter(letter) || DriveVolume(letter) || type == DriveType::Remote) {
        SetUpError("AddDrive needs a free letter and a local type (AddShare makes remote drives)",
                   std::u16string(1, letter));
    }
    Volume& volume = AddVolume(type);
    std::u16string name = DriveName(letter);
    m_permanentDevices[name] = volume.DeviceName();
    m_dosDevices[name] = {volume.DeviceName()};
    return volume;
}

Volume& FileSystem::AddShare(const std::u16string& server, const std::u16string& share, char16_t letter)
{
    if (server.empty() || share.empty() || ShareVolume(server, share)) {
        SetUpError("AddShare needs a new server and share", server + u"\\" + share);
    }
    Volume& volume = AddVolume(DriveType::Remote);
    volume.uncRoot = u"\\\\" + server + u"\\" + share;
    if (letter) {
        if (!PathText::IsDriveLetter(letter) || DriveVolume(letter)) {
            SetUpError("AddShare needs a free drive letter", std::u16string(1, letter));
        }
        std::u16string name = DriveName(letter);
        std::u16string target = kRedirectorPrefix + name + u"0000000000000000" + volume.uncRoot.substr(1);
        m_permanentDevices[name] = target;
        m_dosDevices[name] = {target};
    }
    return volume;
}

Volume* FileSystem::DriveVolume(char16_t letter) const
{
    if (!PathText::IsDriveLetter(letter)) {
        return nullptr;
    }
    FileLocation location = Locate(DriveName(letter) + u"\\");
    return location.error == 0 ? location.volume : nullptr;
}

Volume* FileSystem::ShareVolume(const std::u16string& server, const std::u16string& share) const
{
    std::u16string root = u"\\\\" + server + u"\\" + share;
    for (const auto& volume : m_volumes) {
        if (volume->Type() == DriveType::Remote && NamesEqual(volume->uncRoot, root)) {
            return volume.get();
        }
    }
    return nullptr;
}

Volume* FileSystem::VolumeByDeviceName(const std::u16string& deviceName) const
{
    if (deviceName.compare(0, kRedirectorPrefix.size(), kRedirectorPrefix) == 0) {
        std::size_t share = deviceName.find(u'\\', kRedirectorPrefix.size());
        if (share == std::u16string::npos) {
            return nullptr;
        }
        std::vector<std::u16string> parts = PathText::Split(deviceName.substr(share));
        return parts.size() == 2 ? ShareVolume(parts[0], parts[1]) : nullptr;
    }
    for (const auto& volume : m_volumes) {
        if (NamesEqual(volume->DeviceName(), deviceName)) {
            return volume.get();
        }
    }
    return nullptr;
}

std::vector<std::u16string> FileSystem::DosDeviceTargets(const std::u16string& name) const
{
    auto it = m_dosDevices.find(Upcase(name));
    if (it == m_dosDevices.end()) {
        return {};
    }
    return std::vector<std::u16string>(it->second.rbegin(), it->second.rend());
}

std::vector<std::u16string> FileSystem::DosDeviceNames() const
{
    std::vector<std::u16string> names;
    for (const auto& entry : m_dosDevices) {
        names.push_back(entry.first);
    }
    return names;
}

void FileSystem::DefineDosDevice(const std::u16string& name, const std::u16string& target)
{
    m_dosDevices[Upcase(name)].push_back(target);
}

bool FileSystem::RemoveDosDevice(const std::u16string& name, const std::u16string* exactTarget)
{
    auto it = m_dosDevices.find(Upcase(name));
    if (it == m_dosDevices.end()) {
        return false;
    }
    std::vector<std::u16string>& targets = it->second;
    bool removed = false;
    if (!exactTarget) {
        targets.pop_back();
        removed = true;
    } else {
        for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
            if (NamesEqual(*target, *exactTarget)) {
                targets.erase(std::next(target).base());
                removed = true;
                break;
            }
        }
    }
    if (targets.empty()) {
        m_dosDevices.erase(it);
    }
    return removed;
}

FileLocation FileSystem::Locate(const std::u16string& fullPath) const
{
    std::u16string path = fullPath;
    std::vector<std::u16string> rest;
    for (int depth = 0; depth <= kMaxSubstitutionDepth; ++depth) {
        if (PathText::IsUnc(path)) {
            std::vector<std::u16string> parts = PathText::Split(path.substr(2));
            if (parts.empty()) {
                return Failure(ERROR_INVALID_NAME);
            }
            if (parts.size() < 2) {
                return Failure(ERROR_BAD_NETPATH);
            }
            Volume* volume = ShareVolume(parts[0], parts[1]);
            if (!volume) {
                bool serverKnown = false;
                for (const auto& candidate : m_volumes) {
                    serverKnown = serverKnown || (candidate->Type() == DriveType::Remote &&
                                                  NamesEqual(PathText::Split(candidate->uncRoot.substr(2))[0], parts[0]));
                }
                return Failure(serverKnown ? ERROR_BAD_NET_NAME : ERROR_BAD_NETPATH);
            }
            parts.erase(parts.begin(), parts.begin() + 2);
            parts.insert(parts.end(), rest.begin(), rest.end());
            return Walk(volume, volume->uncRoot + u"\\", parts);
        }
        if (path.size() < 2 || path[1] != u':' || !PathText::IsDriveLetter(path[0]) ||
            (path.size() > 2 && path[2] != u'\\')) {
            return Failure(ERROR_INVALID_NAME);
        }
        std::vector<std::u16string> parts = PathText::Split(path.substr(2));
        parts.insert(parts.end(), rest.begin(), rest.end());
        std::vector<std::u16string> targets = DosDeviceTargets(DriveName(path[0]));
        if (targets.empty()) {
            return Failure(ERROR_PATH_NOT_FOUND);
        }
        const std::u16string& target = targets.front();
        if (target.compare(0, kNtPrefix.size(), kNtPrefix) == 0) {
            // A substituted drive: go on from the path it stands for
            // (\??\UNC\server\share is \\server\share).
            path = PathText::Win32PathOfNtTarget(target);
            rest = parts;
            continue;
        }
        return Walk(VolumeByDeviceName(target), DriveName(path[0]) + u"\\", parts);
    }
    return Failure(ERROR_PATH_NOT_FOUND);
}

std::shared_ptr<FileNode> FileSystem::MakeNode(const std::u16string& fullPath, bool directory)
{
    FileLocation location = Locate(fullPath);
    if (location.error == ERROR_PATH_NOT_FOUND) {
        std::u16string parentPath = PathText::ParentOf(fullPath);
        if (parentPath.empty() || parentPath == fullPath) {
            SetUpError("no volume for", fullPath);
        }
        MakeNode(parentPath, true);
        location = Locate(fullPath);
    }
    if (location.error != 0) {
        SetUpError("not a usable full path", fullPath);
    }
    if (location.node) {
        if (location.node->IsDirectory() != directory) {
            SetUpError(directory ? "a file is in the way of directory" : "a directory is in the way of file",
                       fullPath);
        }
        return location.node;
    }
    auto node = std::make_shared<FileNode>(location.volume, location.leafName, directory, NextFileIndex(), Now());
    location.parent->AddChild(node);
    return node;
}

FileNode& FileSystem::MakeDirectory(const std::u16string& fullPath)
{
    return *MakeNode(fullPath, true);
}

FileNode& FileSystem::MakeFile(const std::u16string& fullPath, const std::vector<unsigned char>& contents)
{
    FileNode& node = *MakeNode(fullPath, false);
    node.data = contents;
    node.size = contents.size();
    node.lastWriteTime = Now();
    return node;
}

FileNode& FileSystem::MakeFile(const std::u16string& fullPath, const std::string& contents)
{
    return MakeFile(fullPath, std::vector<unsigned char>(contents.begin(), contents.end()));
}

std::shared_ptr<FileNode> FileSystem::Find(const std::u16string& fullPath) const
{
    FileLocation location = Locate(fullPath);
    return location.error == 0 ? location.node : nullptr;
}

bool FileSystem::LockImage(const std::u16string& fullPath)
{
    std::shared_ptr<FileNode> node = Find(fullPath);
    if (!node || node->IsDirectory()) {
        return false;
    }
    ++node->imageLocks;
    return true;
}

bool FileSystem::UnlockImage(const std::u16string& fullPath)
{
    std::shared_ptr<FileNode> node = Find(fullPath);
    if (!node || node->imageLocks == 0) {
        return false;
    }
    --node->imageLocks;
    return true;
}

bool FileSystem::IsImageInUse(const std::u16string& fullPath) const
{
    std::shared_ptr<FileNode> node = Find(fullPath);
    return node && node->imageLocks > 0;
}

bool FileSystem::OpenElsewhere(const std::u16string& fullPath, DWORD access, DWORD share)
{
    std::shared_ptr<FileNode> node = Find(fullPath);
    const DWORD rights = MapGenericFileAccess(access);
    if (!node || node->IsDirectory() || !SharingAllows(*node, rights, share)) {
        return false;
    }
    m_foreignOpens.push_back(ForeignOpen{node, node->opens.insert(node->opens.end(), ShareRecord{rights, share})});
    return true;
}

bool FileSystem::CloseElsewhere(const std::u16string& fullPath)
{
    std::shared_ptr<FileNode> node = Find(fullPath);
    for (auto it = m_foreignOpens.begin(); it != m_foreignOpens.end(); ++it) {
        if (it->node == node) {
            it->node->CloseOpen(it->record);
            m_foreignOpens.erase(it);
            return true;
        }
    }
    return false;
}

std::u16string FileSystem::PathOf(const FileNode& node) const
{
    if (!node.IsLinked()) {
        return std::u16string();
    }
    std::u16string rest;
    for (const FileNode* at = &node; at->Parent(); at = at->Parent()) {
        rest = u"\\" + at->name + rest;
    }
    Volume* volume = node.GetVolume();
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const auto permanent = m_permanentDevices.find(DriveName(letter));
        if (permanent != m_permanentDevices.end() && DriveVolume(letter) == volume) {
            return DriveName(letter) + (rest.empty() ? std::u16string(u"\\") : rest);
        }
    }
    return volume->uncRoot + (rest.empty() ? std::u16string(u"\\") : rest);
}

void FileSystem::OnReboot()
{
    OnShutdown();
    RunPendingOperations();
}

void FileSystem::OnShutdown()
{
    for (ForeignOpen& open : m_foreignOpens) {
        open.node->CloseOpen(open.record);
    }
    m_foreignOpens.clear();
    m_dosDevices.clear();
    for (const auto& permanent : m_permanentDevices) {
        m_dosDevices[permanent.first] = {permanent.second};
    }
    for (const auto& volume : m_volumes) {
        std::vector<FileNode*> stack;
        if (volume->Root()) {
            stack.push_back(volume->Root());
        }
        while (!stack.empty()) {
            FileNode* node = stack.back();
            stack.pop_back();
            node->imageLocks = 0;
            for (const auto& child : node->Children()) {
                stack.push_back(child.get());
            }
        }
    }
}

}  // namespace winsim
