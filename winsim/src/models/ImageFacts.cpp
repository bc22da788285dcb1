#include <winsim/ImageFacts.h>

#include <cstring>
#include <vector>

#include <winsim/version.h>

#include "image/ImageBytes.h"
#include "image/PeLayout.h"
#include "version/VersionBlocks.h"
#include "version/VersionResource.h"

namespace winsim {

ImageFacts ReadImageFacts(const FileNode& file)
{
    ImageFacts facts;
    // The stored bytes only: a sparse tail holds no headers.
    const ImageBytes data(file.data);
    const std::uint64_t pe = data.Field32(PeLayout::LfanewOffset);
    const std::uint64_t optional = pe + PeLayout::OptionalHeaderOffset;
    // Both optional-header forms keep the OS version at the same offset.
    if (data.Field16(0) != PeLayout::DosSignature || data.Field32(pe) != PeLayout::PeSignature ||
        data.Field16(pe + PeLayout::FileHeaderOffset + PeLayout::FileSizeOfOptionalHeader) <
            PeLayout::OptionalMinorOsVersion + 2) {
        return facts;
    }
    facts.isImage = true;
    facts.machine = static_cast<std::uint16_t>(data.Field16(pe + PeLayout::FileHeaderOffset + PeLayout::FileMachine));
    facts.osMajor = static_cast<std::uint16_t>(data.Field16(optional + PeLayout::OptionalMajorOsVersion));
    facts.osMinor = static_cast<std::uint16_t>(data.Field16(optional + PeLayout::OptionalMinorOsVersion));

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
