// The winsim command: set up and inspect simulated Windows machines kept in
// folders. The executable's main adds its machine set-ups first (the models
// of the software the machines are for, winsim::AddMachineSetUp), then hands
// over to Main.
#pragma once

namespace winsim {
namespace Cli {

// Answers the exit status: 0 done, 1 not done, 2 bad usage.
int Main(int argc, char** argv);

}  // namespace Cli
}  // namespace winsim
