// What a driver or program model reads from the image it was loaded from:
// the PE header's machine and OS version, and the version resource's fixed
// file information, found the way version.dll finds it.
#pragma once

#include <cstdint>

#include <winsim/ImageMachine.h>
#include <winsim/Volume.h>
#include <winsim/types.h>

namespace winsim {

struct ImageFacts {
    bool isImage = false;  // a PE file with an optional header
    std::uint16_t machine = 0;  // ImageMachine
    std::uint16_t osMajor = 0;
    std::uint16_t osMinor = 0;
    bool hasVersion = false;  // a version resource with its fixed information
    DWORD fileVersionMS = 0;
    DWORD fileVersionLS = 0;
    DWORD fileFlags = 0;
};

ImageFacts ReadImageFacts(const FileNode& file);

}  // namespace winsim
