// The machine folder a command works on, and the Windows paths it names.
#pragma once

#include <memory>
#include <string>

#include <winsim/Machine.h>

namespace winsim {
namespace Cli {

class Arguments;

// Loads the machine of DIR; CommandError with the folder's own message
// when DIR is not a sound machine folder.
std::unique_ptr<Machine> OpenMachine(const std::string& folder);
// Saves it back (whole or not at all).
void KeepMachine(const Machine& machine, const std::string& folder);

// What a command of DIR, or of DIR PATH, works on.
struct CommandTarget {
    std::string folder;
    std::u16string path;  // empty for a command of DIR alone
    std::unique_ptr<Machine> machine;
};
// Takes DIR (and PATH, a full Windows path, when `withPath`) from the
// arguments, refuses any word after them, and then loads the machine, so
// that bad usage is told before a bad folder.
CommandTarget OpenTarget(Arguments& arguments, bool withPath);

// A full Windows path of the machine from the command line: C:\dir\file or
// \\server\share\file, '/' taken for '\', "." and ".." applied; "C:" alone
// is the root. UsageError for anything else.
std::u16string MachinePath(const std::string& text);

}  // namespace Cli
}  // namespace winsim
