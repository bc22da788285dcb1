// The host installer's own image: a PE file with the payload of stand-in
// component images. Defined by the host build of the installer (generated
// from the packed image, library qmhostimage); the host installer's main
// hands it to winsim's host program, and tests place it on their machines.
#pragma once

#include <vector>

namespace Standins {

const std::vector<unsigned char>& HostProgramImage();

}  // namespace Standins
