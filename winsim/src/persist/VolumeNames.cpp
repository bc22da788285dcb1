#include "persist/VolumeNames.h"

#include <winsim/FileSystem.h>

#include "files/PathText.h"
#include "text/Utf8.h"

namespace winsim {
namespace VolumeNames {

std::u16string LetterOf(const FileSystem& files, const Volume& volume)
{
    for (const auto& permanent : files.PermanentDosDevices()) {
        if (files.VolumeByDeviceName(permanent.second) == &volume) {
            return permanent.first;
        }
    }
    return std::u16string();
}

std::u16string NameOf(const FileSystem& files, const Volume& volume)
{
    return volume.Type() == DriveType::Remote ? volume.uncRoot : LetterOf(files, volume);
}

std::string HostFolderOf(const FileSystem& files, const Volume& volume)
{
    if (volume.Type() != DriveType::Remote) {
        return "drives/" + UnitsToUtf8(LetterOf(files, volume).substr(0, 1));
    }
    std::string folder = "shares";
    for (const std::u16string& part : PathText::Split(volume.uncRoot.substr(2))) {
        folder += "/" + UnitsToUtf8(part);
    }
    return folder;
}

}  // namespace VolumeNames
}  // namespace winsim
