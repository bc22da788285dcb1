// A driver image put back at its path for the time of one load: a saved
// machine restarts a running driver from the bytes it had loaded, although
// its file may since have been replaced or deleted. The file system is left
// exactly as it was (contents, times, names) when the staging ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace winsim {

class FileNode;
class FileSystem;

class StagedImage {
public:
    // Nothing is staged when the path cannot hold a file (a folder is there,
    // or the volume is missing): the load then fails as it would.
    StagedImage(FileSystem& files, const std::u16string& path, const std::vector<unsigned char>& bytes);
    ~StagedImage();
    StagedImage(const StagedImage&) = delete;
    StagedImage& operator=(const StagedImage&) = delete;

private:
    // The folder at `path`, linked in for the load when missing; null when
    // none can be there.
    std::shared_ptr<FileNode> StageFolder(const std::u16string& path);
    void Attach(const std::shared_ptr<FileNode>& parent, const std::shared_ptr<FileNode>& child);

    FileSystem& m_files;
    std::shared_ptr<FileNode> m_replaced;  // an existing file whose contents are swapped
    std::vector<unsigned char> m_keptData;
    std::uint64_t m_keptSize = 0;
    std::vector<std::shared_ptr<FileNode>> m_added;  // nodes linked for the load, in linking order
};

}  // namespace winsim
