#include "PeFileLayout.h"

#include "LittleEndian.h"
#include "OverlayPackError.h"

namespace OverlayPack {

PeFileLayout::PeFileLayout(const uint8_t* data, uint64_t size)
{
    if (size < 2 || Read16(data) != 0x5A4D) throw OverlayFormatError("Invalid DOS signature");
    // 248 bytes: PE signature, file header and a PE32 optional header.
    if (size < 0x40) throw OverlayFormatError("Invalid pointer to PE header");
    const uint64_t pe = Read32(data + 0x3C);
    if (pe < 64 || pe + 248 >= size) throw OverlayFormatError("Invalid pointer to PE header");
    if (Read32(data + pe) != 0x00004550) throw OverlayFormatError("Invalid PE signature");
    const uint64_t optionalHeader = pe + 24;
    const uint16_t magic = Read16(data + optionalHeader);
    if (magic != 0x10B && magic != 0x20B) throw OverlayFormatError("Invalid image type");

    const uint16_t sectionCount = Read16(data + pe + 6);
    const uint16_t optionalHeaderSize = Read16(data + pe + 20);
    const uint64_t sectionTable = optionalHeader + optionalHeaderSize;
    if (sectionTable + 40ull * sectionCount > size) throw OverlayFormatError("Invalid section table");
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint8_t* header = data + sectionTable + 40ull * i;
        const uint32_t virtualSize = Read32(header + 8);
        const uint32_t rawSize = Read32(header + 16);
        const uint32_t rawPointer = Read32(header + 20);
        if (virtualSize != 0 && rawSize != 0 && uint64_t{rawPointer} + rawSize > m_overlayStart)
            m_overlayStart = uint64_t{rawPointer} + rawSize;
    }

    m_symbolTablePointer = Read32(data + pe + 12);

    // The certificate entry exists only when the directory count and the
    // optional header's size both reach it.
    const uint32_t directoriesAt = magic == 0x20B ? 112 : 96;
    const uint32_t directoryCount = Read32(data + optionalHeader + directoriesAt - 4);
    const uint32_t certificateEntry = directoriesAt + 4 * 8;
    if (directoryCount > 4 && optionalHeaderSize >= certificateEntry + 8 && optionalHeader + certificateEntry + 8 <= size) {
        m_certificateOffset = Read32(data + optionalHeader + certificateEntry);
        m_certificateSize = Read32(data + optionalHeader + certificateEntry + 4);
    }
}

} // namespace OverlayPack
