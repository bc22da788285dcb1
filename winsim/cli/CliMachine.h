// The machine folder a command works on, and the Windows paths it names.
#pragma once

#include <memory>
#include <string>

#include <winsim/Machine.h>

namespace winsim {
namespace Cli {

// Loads the machine of DIR; CommandError with the folder's own message
// when DIR is not a sound machine folder.
std::unique_ptr<Machine> OpenMachine(const std::string& folder);
// Saves it back (whole or not at all).
void KeepMachine(const Machine& machine, const std::string& folder);

// A full Windows path of the machine from the command line: C:\dir\file or
// \\server\share\file, '/' taken for '\', "." and ".." applied; "C:" alone
// is the root. UsageError for anything else.
std::u16string MachinePath(const std::string& text);

}  // namespace Cli
}  // namespace winsim
