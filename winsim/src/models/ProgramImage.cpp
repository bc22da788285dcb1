#include <winsim/ProgramImage.h>

#include <winsim/Machine.h>
#include <winsim/errors.h>

#include "files/PathText.h"

namespace winsim {

namespace {

// Whether a file can be made at the path: the nearest existing folder on the
// way is a folder, and nothing else is wrong with the path.
bool CanHold(const FileSystem& files, std::u16string path)
{
    for (;;) {
        const FileLocation location = files.Locate(path);
        if (location.error == 0) {
            return !location.node || location.node->IsDirectory();
        }
        const std::u16string parent = PathText::ParentOf(path);
        if (location.error != ERROR_PATH_NOT_FOUND || parent.empty() || parent == path) {
            return false;
        }
        path = parent;
    }
}

}  // namespace

bool InstallProgramImage(Machine& machine, const std::vector<unsigned char>& image)
{
    const std::u16string& path = machine.process.ModulePath();
    const FileLocation location = machine.files.Locate(path);
    // A file there stays; a path that cannot hold one (no such volume) stays
    // without, and the program then finds no image, as it would on Windows.
    if (location.node || !CanHold(machine.files, PathText::ParentOf(path)) ||
        (location.error != 0 && location.error != ERROR_PATH_NOT_FOUND)) {
        return false;
    }
    machine.files.MakeFile(path, image);
    return true;
}

}  // namespace winsim
