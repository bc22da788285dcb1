// The process of a host-built Windows program: turns the Linux argv into a
// simulated Windows process on a winsim machine, runs the program's WinMain,
// shows what a person would have seen (message boxes) and the full 32-bit
// exit code. The executable's main adds its machine set-ups first
// (AddMachineSetUp), then hands over to RunHostProgram with the image of the
// program it stands for.
#pragma once

#include <vector>

namespace winsim {

// The machine is the one saved in the folder named by WINSIM_MACHINE (a new
// one is made there when the folder does not exist or is empty, and it is
// saved back after the run), else a fresh machine that is not kept. A
// machine without a file at the process's module path gets `programImage`
// there (InstallProgramImage), as the program reads its own file. Answers
// the process's exit status.
int RunHostProgram(int argc, char** argv, const std::vector<unsigned char>& programImage);

}  // namespace winsim
