// How the machine folder names a volume: its drive letter or share, the
// section of files.txt that lists its files, and the host folder of its tree.
#pragma once

#include <string>

namespace winsim {

class FileSystem;
class Volume;

namespace VolumeNames {

// The drive letter ("C:") that the volume defines; empty for a share
// without one.
std::u16string LetterOf(const FileSystem& files, const Volume& volume);
// "C:" for a local drive, "\\server\share" for a share.
std::u16string NameOf(const FileSystem& files, const Volume& volume);
// The tree's folder below the machine folder: drives/C or
// shares/server/share (UTF-8).
std::string HostFolderOf(const FileSystem& files, const Volume& volume);

}  // namespace VolumeNames
}  // namespace winsim
