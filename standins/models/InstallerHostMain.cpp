// The host installer's process: winsim's host program on machines that have
// the stand-in models and the installer's file where the installer looks for it.
#include <winsim/HostProgram.h>

#include "HostProgramImage.h"
#include "StandinModels.h"

int main(int argc, char** argv)
{
    Standins::StandinModels::RegisterModels();
    return winsim::RunHostProgram(argc, argv, Standins::HostProgramImage());
}
