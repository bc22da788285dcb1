#include <winsim/ProgramImage.h>

#include <winsim/Machine.h>
#include <winsim/errors.h>

namespace winsim {

bool InstallProgramImage(Machine& machine, const std::vector<unsigned char>& image)
{
    const std::u16string& path = machine.process.ModulePath();
    const FileLocation location = machine.files.Locate(path);
    // A file there stays; a path that leads to no volume cannot hold one, and
    // the program then finds no image, as it would on Windows.
    if (location.node || !location.volume || (location.error != 0 && location.error != ERROR_PATH_NOT_FOUND)) {
        return false;
    }
    machine.files.MakeFile(path, image);
    return true;
}

}  // namespace winsim
