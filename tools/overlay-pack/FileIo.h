// The few file operations overlay-pack needs, with errors as OverlayPackError
// naming the file and the system's reason.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OverlayPack {

struct FileFacts {
    uint64_t size;
    int64_t modifiedSeconds; // POSIX time of the last modification
    uint32_t modifiedNanoseconds;
    unsigned mode;           // permission bits
};

// Facts of a regular file; anything else (missing, a directory) is refused.
FileFacts StatRegularFile(const std::string& path);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes the parts one after another to a temporary file beside the target
// and renames it over the target, so that a failure leaves the target as it
// was (or absent) and never half written.
void WriteFileReplacing(const std::string& path, const std::vector<std::pair<const uint8_t*, size_t>>& parts,
                        unsigned mode);

} // namespace OverlayPack
