#include "PeFileLayout.h"

#include "OverlayPackError.h"
#include "Utf8.h"
#include "base/PeLayout.h"
#include "overlay/OverlayStart.h"

using namespace LCommon::PeLayout;
using LCommon::Load16;
using LCommon::Load32;

namespace OverlayPack {

PeFileLayout::PeFileLayout(const uint8_t* data, uint64_t size)
{
    // The installer's own search, so that the overlay goes where it will look.
    const ::OverlayStart start = FindOverlayStart(data, size);
    if (start.fault != ::OverlayStart::Found) throw OverlayFormatError(Utf16ToUtf8(OverlayStartMessage(start.fault)));
    m_overlayStart = start.offset;

    // Found: the PE32 headers lie inside the file.
    const uint8_t* fileHeader = data + start.peHeader + FileHeaderOffset;
    const uint64_t optionalHeader = start.peHeader + OptionalHeaderOffset;
    m_symbolTablePointer = Load32(fileHeader + FilePointerToSymbolTable);

    // The certificate entry exists only when the directory count and the
    // optional header's size both reach it.
    const uint16_t magic = Load16(data + optionalHeader + OptionalMagic);
    const uint16_t optionalHeaderSize = Load16(fileHeader + FileSizeOfOptionalHeader);
    const uint32_t directoryCount = Load32(data + optionalHeader + (magic == MagicPe32Plus ? OptionalRvaCount64
                                                                                          : OptionalRvaCount32));
    const uint32_t certificateEntry = (magic == MagicPe32Plus ? OptionalBaseSize64 : OptionalBaseSize32) +
                                      DirectoryCertificate * DirectoryEntrySize;
    if (directoryCount > DirectoryCertificate && optionalHeaderSize >= certificateEntry + DirectoryEntrySize &&
        optionalHeader + certificateEntry + DirectoryEntrySize <= size) {
        m_certificateOffset = Load32(data + optionalHeader + certificateEntry);
        m_certificateSize = Load32(data + optionalHeader + certificateEntry + 4);
    }
}

} // namespace OverlayPack
