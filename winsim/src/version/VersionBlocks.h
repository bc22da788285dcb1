// Walking a VS_VERSIONINFO block: nodes of a header (wLength, wValueLength,
// wType), a UTF-16 key, a value and child nodes, each part on a 32-bit
// boundary. Every node is checked to lie inside its parent, so a damaged
// block ends a walk instead of leading outside the buffer.
#pragma once

#include <cstddef>
#include <string>

namespace winsim {

struct VersionNode {
    std::size_t offset = 0;        // from the start of the block
    std::size_t end = 0;           // offset + wLength
    std::size_t valueLength = 0;   // wValueLength: units for text, bytes otherwise
    bool isText = false;           // wType 1
    std::size_t valueOffset = 0;
    std::size_t valueBytes = 0;
    std::size_t childrenOffset = 0;
    std::u16string key;
};

// The root node's length, read from the block's first two bytes.
std::size_t VersionBlockLength(const unsigned char* block);

// The node at `path`, keys separated by backslashes ("\" or "" is the root;
// keys compare without regard to ASCII case). False when a key is missing or
// a node on the way is damaged.
bool FindVersionNode(const unsigned char* block, const std::u16string& path, VersionNode& node);

}  // namespace winsim
