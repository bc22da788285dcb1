#include "CliMachine.h"

#include <winsim/MachineFolder.h>

#include "CliArguments.h"
#include "files/FullPath.h"
#include "files/PathText.h"

namespace winsim {
namespace Cli {

std::unique_ptr<Machine> OpenMachine(const std::string& folder)
{
    try {
        return LoadMachine(folder);
    } catch (const MachineFolderError& error) {
        throw CommandError(error.what());
    }
}

void KeepMachine(const Machine& machine, const std::string& folder)
{
    try {
        SaveMachine(machine, folder);
    } catch (const MachineFolderError& error) {
        throw CommandError(std::string("the machine was not saved: ") + error.what());
    }
}

CommandTarget OpenTarget(Arguments& arguments, bool withPath)
{
    CommandTarget target;
    target.folder = arguments.Next("DIR");
    if (withPath) {
        target.path = MachinePath(arguments.Next("PATH"));
    }
    arguments.Done();
    target.machine = OpenMachine(target.folder);
    return target;
}

std::u16string MachinePath(const std::string& text)
{
    std::u16string path = Units(text, "the path");
    for (char16_t& unit : path) {
        if (unit == u'/') {
            unit = u'\\';
        }
    }
    if (path.size() == 2 && path[1] == u':') {
        path += u'\\';
    }
    const bool drive = path.size() >= 3 && PathText::IsDriveLetter(path[0]) && path[1] == u':' && path[2] == u'\\';
    if (!drive && !PathText::IsUnc(path)) {
        throw UsageError("\"" + text + "\" is not a full Windows path such as C:\\Windows or \\\\server\\share\\dir");
    }
    FullPathResult full = MakeFullPath(path, u"C:\\");
    if (full.error != 0) {
        throw UsageError("\"" + text + "\" is not a valid Windows path");
    }
    path = full.path;
    // No trailing backslash, except on a drive's root.
    while (path.size() > 3 && path.back() == u'\\') {
        path.pop_back();
    }
    return path;
}

}  // namespace Cli
}  // namespace winsim
