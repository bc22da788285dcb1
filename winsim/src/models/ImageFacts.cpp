#include "models/ImageFacts.h"

#include <cstring>
#include <vector>

#include <winsim/version.h>

#include "version/VersionBlocks.h"
#include "version/VersionResource.h"

namespace winsim {

namespace {

std::uint32_t Read16(const std::vector<unsigned char>& data, std::size_t at)
{
    return at + 2 <= data.size() ? static_cast<std::uint32_t>(data[at] | (data[at + 1] << 8)) : 0;
}

std::uint32_t Read32(const std::vector<unsigned char>& data, std::size_t at)
{
    return at + 4 <= data.size() ? Read16(data, at) | (Read16(data, at + 2) << 16) : 0;
}

}  // namespace

ImageFacts ReadImageFacts(const FileNode& file)
{
    ImageFacts facts;
    const std::vector<unsigned char>& data = file.data;
    const std::size_t pe = Read32(data, 0x3C);
    // Both optional-header forms keep the OS version at offset 40.
    if (Read16(data, 0) != 0x5A4D || Read32(data, pe) != 0x00004550 || Read16(data, pe + 20) < 44) {
        return facts;
    }
    facts.isImage = true;
    facts.machine = static_cast<std::uint16_t>(Read16(data, pe + 4));
    facts.osMajor = static_cast<std::uint16_t>(Read16(data, pe + 24 + 40));
    facts.osMinor = static_cast<std::uint16_t>(Read16(data, pe + 24 + 42));

    VersionResource resource = FindVersionResource(file);
    if (resource.error != 0 || resource.data.size() < 2) {
        return facts;
    }
    // The walk trusts the block's own length; a damaged one reads zeros.
    std::vector<unsigned char>& block = resource.data;
    if (VersionBlockLength(block.data()) > block.size()) {
        block.resize(VersionBlockLength(block.data()));
    }
    VersionNode root;
    if (!FindVersionNode(block.data(), u"\\", root) || root.valueBytes < sizeof(VS_FIXEDFILEINFO)) {
        return facts;
    }
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, block.data() + root.valueOffset, sizeof(info));
    if (info.dwSignature != VS_FFI_SIGNATURE) {
        return facts;
    }
    facts.hasVersion = true;
    facts.fileVersionMS = info.dwFileVersionMS;
    facts.fileVersionLS = info.dwFileVersionLS;
    facts.fileFlags = info.dwFileFlags;
    return facts;
}

}  // namespace winsim
