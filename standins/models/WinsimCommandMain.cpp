// The winsim command of this build: its machines have the stand-in models,
// so that reboots, service starts and machine folders with running drivers
// behave as for the installer's host build.
#include "CliMain.h"
#include "StandinModels.h"

int main(int argc, char** argv)
{
    Standins::StandinModels::RegisterModels();
    return winsim::Cli::Main(argc, argv);
}
