#include "overlay/OverlayContent.h"

#include "overlay/OverlayEncoding.h"
#include "overlay/OverlayManager.h"
#include "overlay/OverlayTable.h"

namespace {

const unsigned int DosSignature = 0x5A4D;           // "MZ"
const unsigned int PeHeaderPointerOffset = 0x3C;
const unsigned int DosHeaderSize = 64;
const unsigned int PeSignature = 0x00004550;        // "PE\0\0"
const unsigned int PeHeaderMinimum = 248;           // signature, file header, PE32 optional header
const unsigned int Pe32Magic = 0x10B;
const unsigned int Pe32PlusMagic = 0x20B;
const unsigned int SectionHeaderSize = 40;
const unsigned int OverlaySignature = 0x204C564F;   // "OVL "
const unsigned int OverlayVersion = 2;

}  // namespace

// Every bound below is computed in 64 bits, so that no 32-bit field of a
// damaged file can wrap a sum back inside the file.
OverlayContent::OverlayContent(LUnicodeString path)
try : m_mapping(path, LFileMapping::Read, 0),
      m_overlaySize(0),
      m_headerSize(0),
      m_directoryOffset(0),
      m_overlayStart(0),
      m_directoryUnpackedSize(0),
      m_directoryPackedSize(0)
{
    const unsigned char* file = FileBase();
    const unsigned long long fileSize = m_mapping.GetSize();

    if (fileSize < 2 || ReadOverlay16(file) != DosSignature) {
        RaiseOverlayFormatError(L_FUNCSIG, 58, u"Invalid DOS signature");
    }
    // A file shorter than the DOS header has no pointer to read.
    if (fileSize < DosHeaderSize) {
        RaiseOverlayFormatError(L_FUNCSIG, 63, u"Invalid pointer to PE header");
    }
    const unsigned long long peHeader = ReadOverlay32(file + PeHeaderPointerOffset);
    if (peHeader < DosHeaderSize || peHeader + PeHeaderMinimum >= fileSize) {
        RaiseOverlayFormatError(L_FUNCSIG, 63, u"Invalid pointer to PE header");
    }
    if (ReadOverlay32(file + peHeader) != PeSignature) {
        RaiseOverlayFormatError(L_FUNCSIG, 68, u"Invalid PE signature");
    }
    const unsigned int magic = ReadOverlay16(file + peHeader + 24);
    if (magic != Pe32Magic && magic != Pe32PlusMagic) {
        RaiseOverlayFormatError(L_FUNCSIG, 74, u"Invalid image type");
    }

    // The overlay starts where the last section's raw data end.
    const unsigned long long sectionCount = ReadOverlay16(file + peHeader + 6);
    const unsigned long long sectionTable = peHeader + 24 + ReadOverlay16(file + peHeader + 20);
    if (sectionTable + SectionHeaderSize * sectionCount > fileSize) {
        RaiseOverlayFormatError(L_FUNCSIG, __LINE__, u"Invalid section table");
    }
    unsigned long long overlayStart = 0;
    for (unsigned long long i = 0; i < sectionCount; ++i) {
        const unsigned char* section = file + sectionTable + SectionHeaderSize * i;
        const unsigned long long virtualSize = ReadOverlay32(section + 8);
        const unsigned long long rawSize = ReadOverlay32(section + 16);
        const unsigned long long rawPointer = ReadOverlay32(section + 20);
        if (virtualSize != 0 && rawSize != 0 && rawPointer + rawSize > overlayStart) {
            overlayStart = rawPointer + rawSize;
        }
    }
    // Without such a section the "overlay" would be the file's own headers.
    if (overlayStart == 0) {
        RaiseOverlayFormatError(L_FUNCSIG, __LINE__, u"No section with raw data");
    }
    if (overlayStart >= fileSize) {
        RaiseOverlayFormatError(L_FUNCSIG, 98, u"File size is too small");
    }
    const unsigned long long available = fileSize - overlayStart;
    if (available <= OverlayHeaderSize) {
        RaiseOverlayFormatError(L_FUNCSIG, 107, u"Overlay size is too small");
    }

    const unsigned char* header = file + overlayStart;
    if (ReadOverlay32(header) != OverlaySignature) {
        RaiseOverlayFormatError(L_FUNCSIG, 114, u"Signature does not match");
    }
    if (ReadOverlay32(header + 4) != OverlayVersion) {
        RaiseOverlayFormatError(L_FUNCSIG, 118, u"Version does not match");
    }
    const unsigned long long total = ReadOverlay32(header + 8);
    const unsigned long long directoryOffset = ReadOverlay32(header + 12);
    const unsigned long long unpacked = ReadOverlay32(header + 16);
    const unsigned long long packed = ReadOverlay32(header + 20);
    if (directoryOffset < OverlayHeaderSize || directoryOffset >= total || directoryOffset + packed != total) {
        RaiseOverlayFormatError(L_FUNCSIG, 124, u"Header information is incorrect");
    }
    if (total > available || total < packed + OverlayHeaderSize) {
        RaiseOverlayFormatError(L_FUNCSIG, 131, u"Overlay size is incorrect");
    }
    if (unpacked < packed || unpacked < 4) {
        RaiseOverlayFormatError(L_FUNCSIG, 141, u"Invalid decompressed size");
    }
    // All of these fit 32 bits now: the overlay lies inside the mapped file.
    m_overlayStart = static_cast<unsigned int>(overlayStart);
    m_overlaySize = static_cast<unsigned int>(total);
    m_headerSize = OverlayHeaderSize;
    m_directoryOffset = static_cast<unsigned int>(directoryOffset);
    m_directoryUnpackedSize = static_cast<unsigned int>(unpacked);
    m_directoryPackedSize = static_cast<unsigned int>(packed);

    LBuffer directory;
    const unsigned char* stored = header + directoryOffset;
    if (unpacked == packed) {
        directory.Assign(stored, m_directoryPackedSize);
    } else if (!InflateOverlayStream(stored, m_directoryPackedSize, m_directoryUnpackedSize, directory)) {
        RaiseOverlayFormatError(L_FUNCSIG, 152, u"Uncompression error");
    }

    // The names' table starts the directory, which holds at least its count.
    const OverlayTableFaults faults = {166, u"Not enough space for name descriptors", 166,
                                       u"Not enough space for name descriptors"};
    ReadOverlayTable<NameOverlay>(directory, 0, 8, L_FUNCSIG, faults, m_overlayStart, m_headerSize, m_directoryOffset,
                                  m_names);
} catch (LBaseException& passing) {
    // File errors of the mapping pass here too. The members are gone by now;
    // the handler of a constructor rethrows in any case.
    AddTrace(passing, L_FUNCSIG, 173);
    throw;
}

LBuffer OverlayContent::GetOverlay(LUnicodeString name, unsigned int platform, unsigned int language)
{
    try {
        for (unsigned int i = 0; i < m_names.Length(); ++i) {
            NameOverlay& candidate = *m_names[i];
            if (candidate.GetName() == name) {
                return candidate.GetOverlay(FileBase(), platform, language);
            }
        }
        throw OverlayManager::NotFound(L_FUNCSIG, 305, u"Overlay name not found");
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 307);
        throw;
    }
}
