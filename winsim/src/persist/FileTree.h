// The machine's files in a machine folder: each volume's tree as host folders
// and files (drives/C/..., shares/server/share/...) holding the contents, and
// files.txt with what a host file system cannot keep exactly: the names'
// order, attributes, the three times, file indexes, sizes past the stored
// bytes (a sparse tail) and images in use.
//
// A file or folder put into a tree by hand, without a line in files.txt,
// joins the machine with default attributes and the machine's current time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "persist/SettingsText.h"

namespace winsim {

class FileNode;
class FileSystem;

namespace FileTree {

// Writes the trees under `folder` and answers the text of files.txt.
// `heldLocks` are in-use marks that go with something else that is saved
// (the image of a running driver is locked again when the driver is
// loaded again); they are not written, so that they are not counted twice.
// One host file's bytes; failures name the file (and the line of the
// settings file that led there, when `file` is given).
void WriteHostFile(const std::filesystem::path& path, const std::vector<unsigned char>& data);
std::vector<unsigned char> ReadHostFile(const std::filesystem::path& path, const std::string& file, unsigned int line);

std::string Save(const FileSystem& files, const std::string& folder,
                 const std::map<const FileNode*, unsigned int>& heldLocks);

// Reads the trees under `folder` into the volumes (which must exist:
// volumes.txt is read first); `now` stamps files added by hand.
void Load(const SettingsFile& index, const std::string& folder, FileSystem& files, std::uint64_t now);

}  // namespace FileTree
}  // namespace winsim
