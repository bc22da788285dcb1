#include "version/VersionBlocks.h"

#include <vector>

namespace winsim {

namespace {

const std::size_t kHeaderSize = 6;

std::size_t Get16(const unsigned char* block, std::size_t offset)
{
    return block[offset] | (static_cast<std::size_t>(block[offset + 1]) << 8);
}

std::size_t AlignUp4(std::size_t offset)
{
    return (offset + 3) & ~static_cast<std::size_t>(3);
}

// The node at `offset`, which must end by `limit`.
bool ReadNode(const unsigned char* block, std::size_t offset, std::size_t limit, VersionNode& node)
{
    if (offset > limit || limit - offset < kHeaderSize) {
        return false;
    }
    const std::size_t length = Get16(block, offset);
    if (length < kHeaderSize || length > limit - offset) {
        return false;
    }
    node = VersionNode();
    node.offset = offset;
    node.end = offset + length;
    node.valueLength = Get16(block, offset + 2);
    node.isText = Get16(block, offset + 4) == 1;

    std::size_t at = offset + kHeaderSize;
    for (;;) {
        if (node.end - at < 2) {
            return false;  // the key has no terminator inside the node
        }
        const char16_t unit = static_cast<char16_t>(Get16(block, at));
        at += 2;
        if (unit == 0) {
            break;
        }
        node.key.push_back(unit);
    }
    node.valueOffset = AlignUp4(at);
    node.valueBytes = node.isText ? node.valueLength * 2 : node.valueLength;
    if (node.valueOffset > node.end || node.valueBytes > node.end - node.valueOffset) {
        // A value reaching past its node: only the part inside counts.
        node.valueOffset = node.valueOffset > node.end ? node.end : node.valueOffset;
        node.valueBytes = node.end - node.valueOffset;
        node.valueLength = node.isText ? node.valueBytes / 2 : node.valueBytes;
    }
    node.childrenOffset = AlignUp4(node.valueOffset + node.valueBytes);
    return true;
}

bool SameKey(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? static_cast<char16_t>(a[i] - 32) : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? static_cast<char16_t>(b[i] - 32) : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::vector<std::u16string> SplitPath(const std::u16string& path)
{
    std::vector<std::u16string> keys;
    std::u16string key;
    for (char16_t unit : path) {
        if (unit == u'\\') {
            if (!key.empty()) {
                keys.push_back(key);
            }
            key.clear();
        } else {
            key.push_back(unit);
        }
    }
    if (!key.empty()) {
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

std::size_t VersionBlockLength(const unsigned char* block)
{
    return Get16(block, 0);
}

bool FindVersionNode(const unsigned char* block, const std::u16string& path, VersionNode& node)
{
    if (!ReadNode(block, 0, VersionBlockLength(block), node)) {
        return false;
    }
    for (const std::u16string& key : SplitPath(path)) {
        VersionNode child;
        bool found = false;
        for (std::size_t at = node.childrenOffset; ReadNode(block, at, node.end, child); at = AlignUp4(child.end)) {
            if (SameKey(child.key, key)) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
        node = child;
    }
    return true;
}

}  // namespace winsim
