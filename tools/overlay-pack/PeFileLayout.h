// Where a PE file's sections end and what else its headers point at, read the
// way the installer reads its own file to find the overlay.
#pragma once

#include <cstdint>

namespace OverlayPack {

class PeFileLayout {
public:
    // Checks, in the installer's order and with its messages: "Invalid DOS
    // signature", "Invalid pointer to PE header", "Invalid PE signature",
    // "Invalid image type"; then that the section table lies inside the file
    // ("Invalid section table"). Throws OverlayFormatError.
    PeFileLayout(const uint8_t* data, uint64_t size);

    // The largest PointerToRawData + SizeOfRawData over the sections whose
    // VirtualSize and SizeOfRawData are both nonzero; 0 when there is none.
    // The overlay starts exactly here. May lie beyond the file's end.
    uint64_t OverlayStart() const { return m_overlayStart; }

    uint32_t SymbolTablePointer() const { return m_symbolTablePointer; }
    // Data directory 4 (a file offset and size); both 0 when absent.
    uint32_t CertificateOffset() const { return m_certificateOffset; }
    uint32_t CertificateSize() const { return m_certificateSize; }

private:
    uint64_t m_overlayStart = 0;
    uint32_t m_symbolTablePointer = 0;
    uint32_t m_certificateOffset = 0;
    uint32_t m_certificateSize = 0;
};

} // namespace OverlayPack
