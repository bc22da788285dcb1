// The PE file that the simulated process was started from. On Windows the
// installer reads its payload from its own module file; on winsim that file
// must exist on the machine, at the process's module path.
#pragma once

#include <vector>

namespace winsim {

class Machine;

// Places `image` at the machine's module path (creating the folders on the
// way) unless a file is already there, so that a machine whose program file
// a test or a user changed keeps it. True when the image was written.
bool InstallProgramImage(Machine& machine, const std::vector<unsigned char>& image);

}  // namespace winsim
