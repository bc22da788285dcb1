// The RT_VERSION resource of an image file, found the way the loader finds a
// resource in a file loaded as data: through the resource directory of the
// optional header and the section table, every offset checked against the
// file, so that a damaged image answers an error instead of bytes from
// elsewhere.
#pragma once

#include <vector>

#include <winsim/Volume.h>
#include <winsim/types.h>

namespace winsim {

struct VersionResource {
    // 0, or ERROR_RESOURCE_DATA_NOT_FOUND (not an image, no resource
    // directory, or a directory that leads outside the file),
    // ERROR_RESOURCE_TYPE_NOT_FOUND (resources but no RT_VERSION),
    // ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND (an
    // RT_VERSION directory without entries).
    DWORD error = 0;
    // The resource's bytes, a VS_VERSIONINFO block as the image holds it.
    std::vector<unsigned char> data;
};

// Of several version resources the one with id VS_VERSION_INFO (1) is
// taken, else the first; of its languages the neutral one, then US English,
// else the first.
VersionResource FindVersionResource(const FileNode& file);

}  // namespace winsim
