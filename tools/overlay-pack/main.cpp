// overlay-pack: appends a payload overlay to a PE file and lists overlays.
#include "OverlayPackCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    OverlayPack::OverlayPackCommand command(std::cout, std::cerr);
    return command.Run(std::vector<std::string>(argv + 1, argv + argc));
}
