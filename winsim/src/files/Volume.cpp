#include <winsim/Volume.h>

#include <algorithm>
#include <cstring>

#include <winsim/NameCompare.h>
#include <winsim/fileapi.h>

namespace winsim {

FileNode::FileNode(Volume* volume, const std::u16string& nodeName, bool directory, std::uint64_t index,
                   std::uint64_t time)
    : name(nodeName),
      attributes(directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE),
      creationTime(time),
      lastAccessTime(time),
      lastWriteTime(time),
      fileIndex(index),
      m_volume(volume)
{
}

bool FileNode::IsDirectory() const
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileNode::IsLinked() const
{
    const FileNode* node = this;
    while (node->m_parent) {
        node = node->m_parent;
    }
    return m_volume && node == m_volume->Root();
}

void FileNode::Read(std::uint64_t offset, std::size_t count, unsigned char* out) const
{
    std::size_t fromData = 0;
    if (offset < data.size()) {
        fromData = static_cast<std::size_t>(std::min<std::uint64_t>(count, data.size() - offset));
        std::memcpy(out, data.data() + offset, fromData);
    }
    std::memset(out + fromData, 0, count - fromData);
}

void FileNode::Write(std::uint64_t offset, const unsigned char* bytes, std::size_t count)
{
    if (count == 0) {
        return;
    }
    std::uint64_t end = offset + count;
    if (data.size() < end) {
        data.resize(static_cast<std::size_t>(end), 0);
    }
    std::memcpy(data.data() + offset, bytes, count);
    size = std::max(size, end);
}

void FileNode::Resize(std::uint64_t newSize)
{
    if (newSize < data.size()) {
        data.resize(static_cast<std::size_t>(newSize));
    }
    size = newSize;
}

std::vector<unsigned char> FileNode::Contents() const
{
    std::vector<unsigned char> contents(static_cast<std::size_t>(size), 0);
    if (!contents.empty()) {
        Read(0, contents.size(), contents.data());
    }
    return contents;
}

std::shared_ptr<FileNode> FileNode::FindChild(const std::u16string& childName) const
{
    for (const auto& child : m_children) {
        if (NamesEqual(child->name, childName)) {
            return child;
        }
    }
    return nullptr;
}

FileNode& FileNode::AddChild(std::shared_ptr<FileNode> child)
{
    child->m_parent = this;
    m_children.push_back(child);
    return *child;
}

std::shared_ptr<FileNode> FileNode::Unlink(FileNode& child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == &child) {
            std::shared_ptr<FileNode> kept = *it;
            m_children.erase(it);
            kept->m_parent = nullptr;
            return kept;
        }
    }
    return nullptr;
}

void FileNode::CloseOpen(std::list<ShareRecord>::iterator record)
{
    opens.erase(record);
    if (opens.empty() && deletePending) {
        deletePending = false;
        if (m_parent) {
            m_parent->Unlink(*this);
        }
    }
}

Volume::Volume(DriveType type, unsigned int deviceNumber, DWORD serialNumber, std::uint64_t time)
    : m_type(type), m_deviceNumber(deviceNumber), m_serialNumber(serialNumber)
{
    if (type != DriveType::NoRootDir) {
        m_root = std::make_shared<FileNode>(this, u"", true, 5, time);
    }
}

std::u16string Volume::DeviceName() const
{
    std::u16string number;
    for (char c : std::to_string(m_deviceNumber)) {
        number.push_back(static_cast<char16_t>(c));
    }
    switch (m_type) {
    case DriveType::CdRom:
        return u"\\Device\\CdRom" + number;
    case DriveType::Remote:
        return u"\\Device\\Mup" + uncRoot.substr(1);
    default:
        return u"\\Device\\HarddiskVolume" + number;
    }
}

}  // namespace winsim
