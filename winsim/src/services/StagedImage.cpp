#include "services/StagedImage.h"

#include <winsim/FileSystem.h>
#include <winsim/errors.h>

#include "files/PathText.h"

namespace winsim {

StagedImage::StagedImage(FileSystem& files, const std::u16string& path, const std::vector<unsigned char>& bytes)
    : m_files(files)
{
    const FileLocation location = files.Locate(path);
    if (location.error == 0 && location.node) {
        if (location.node->IsDirectory()) {
            return;
        }
        m_replaced = location.node;
        m_keptData = bytes;
        m_keptData.swap(m_replaced->data);
        m_keptSize = m_replaced->size;
        m_replaced->size = bytes.size();
        return;
    }
    const std::u16string leaf = PathText::LeafOf(path);
    std::shared_ptr<FileNode> parent = leaf.empty() ? nullptr : StageFolder(PathText::ParentOf(path));
    if (!parent) {
        return;
    }
    auto file = std::make_shared<FileNode>(parent->GetVolume(), leaf, false, 0, 0);
    file->data = bytes;
    file->size = bytes.size();
    Attach(parent, file);
}

StagedImage::~StagedImage()
{
    if (m_replaced) {
        m_replaced->data.swap(m_keptData);
        m_replaced->size = m_keptSize;
    }
    for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) {
        if (FileNode* parent = (*it)->Parent()) {
            parent->Unlink(**it);
        }
    }
}

std::shared_ptr<FileNode> StagedImage::StageFolder(const std::u16string& path)
{
    const FileLocation location = m_files.Locate(path);
    if (location.error == 0 && location.node) {
        return location.node->IsDirectory() ? location.node : nullptr;
    }
    const std::u16string leaf = PathText::LeafOf(path);
    if (leaf.empty() || (location.error != 0 && location.error != ERROR_PATH_NOT_FOUND)) {
        return nullptr;
    }
    std::shared_ptr<FileNode> parent =
        location.error == 0 && location.parent ? location.parent : StageFolder(PathText::ParentOf(path));
    if (!parent) {
        return nullptr;
    }
    auto folder = std::make_shared<FileNode>(parent->GetVolume(), leaf, true, 0, 0);
    Attach(parent, folder);
    return folder;
}

void StagedImage::Attach(const std::shared_ptr<FileNode>& parent, const std::shared_ptr<FileNode>& child)
{
    parent->AddChild(child);
    m_added.push_back(child);
}

}  // namespace winsim
