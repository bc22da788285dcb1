#include "overlay/OverlayContent.h"

#include "overlay/OverlayEncoding.h"
#include "overlay/OverlayManager.h"
#include "overlay/OverlayStart.h"
#include "overlay/OverlayTable.h"

namespace {

const unsigned int OverlaySignature = 0x204C564F;   // "OVL "
const unsigned int OverlayVersion = 2;

// The overlay header's fields, each widened to 64 bits for the checks.
struct OverlayHeader {
    unsigned long long total;
    unsigned long long directoryOffset;
    unsigned long long unpacked;
    unsigned long long packed;
};

// Where the overlay starts: behind the sections of the PE image.
unsigned long long LocateOverlay(const unsigned char* file, unsigned long long fileSize, const char* signature)
{
    const OverlayStart start = FindOverlayStart(file, fileSize);
    switch (start.fault) {
    case OverlayStart::Found:
        break;
    case OverlayStart::BadDosSignature:
        RaiseOverlayFormatError(signature, 58, OverlayStartMessage(start.fault));
    case OverlayStart::BadPeHeaderPointer:
        RaiseOverlayFormatError(signature, 63, OverlayStartMessage(start.fault));
    case OverlayStart::BadPeSignature:
        RaiseOverlayFormatError(signature, 68, OverlayStartMessage(start.fault));
    case OverlayStart::BadImageType:
        RaiseOverlayFormatError(signature, 74, OverlayStartMessage(start.fault));
    case OverlayStart::BadSectionTable:
        RaiseOverlayFormatError(signature, 59, OverlayStartMessage(start.fault));
    }
    // Without a section with raw data the "overlay" would be the file's own headers.
    if (start.offset == 0) {
        RaiseOverlayFormatError(signature, 73, u"No section with raw data");
    }
    if (start.offset >= fileSize) {
        RaiseOverlayFormatError(signature, 98, u"File size is too small");
    }
    return start.offset;
}

// The header at the overlay's start, checked against itself and against the
// `available` bytes from there to the file's end.
OverlayHeader ReadOverlayHeader(const unsigned char* header, unsigned long long available, const char* signature)
{
    if (available <= OverlayHeaderSize) {
        RaiseOverlayFormatError(signature, 107, u"Overlay size is too small");
    }
    if (LCommon::Load32(header) != OverlaySignature) {
        RaiseOverlayFormatError(signature, 114, u"Signature does not match");
    }
    if (LCommon::Load32(header + 4) != OverlayVersion) {
        RaiseOverlayFormatError(signature, 118, u"Version does not match");
    }
    const OverlayHeader fields = {LCommon::Load32(header + 8), LCommon::Load32(header + 12),
                                  LCommon::Load32(header + 16), LCommon::Load32(header + 20)};
    if (fields.directoryOffset < OverlayHeaderSize || fields.directoryOffset >= fields.total ||
        fields.directoryOffset + fields.packed != fields.total) {
        RaiseOverlayFormatError(signature, 124, u"Header information is incorrect");
    }
    if (fields.total > available || fields.total < fields.packed + OverlayHeaderSize) {
        RaiseOverlayFormatError(signature, 131, u"Overlay size is incorrect");
    }
    if (fields.unpacked < fields.packed || fields.unpacked < 4) {
        RaiseOverlayFormatError(signature, 141, u"Invalid decompressed size");
    }
    return fields;
}

// The directory as stored (raw or zlib) at `stored`, unpacked.
LBuffer UnpackDirectory(const unsigned char* stored, unsigned int packed, unsigned int unpacked, const char* signature)
{
    LBuffer directory;
    if (unpacked == packed) {
        directory.Assign(stored, packed);
    } else if (!InflateOverlayStream(stored, packed, unpacked, directory)) {
        RaiseOverlayFormatError(signature, 152, u"Uncompression error");
    }
    return directory;
}

}  // namespace

// Every bound is computed in 64 bits, so that no 32-bit field of a damaged
// file can wrap a sum back inside the file.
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
    const unsigned long long overlayStart = LocateOverlay(file, fileSize, L_FUNCSIG);
    const unsigned char* header = file + overlayStart;
    const OverlayHeader fields = ReadOverlayHeader(header, fileSize - overlayStart, L_FUNCSIG);

    // All of these fit 32 bits now: the overlay lies inside the mapped file.
    m_overlayStart = static_cast<unsigned int>(overlayStart);
    m_overlaySize = static_cast<unsigned int>(fields.total);
    m_headerSize = OverlayHeaderSize;
    m_directoryOffset = static_cast<unsigned int>(fields.directoryOffset);
    m_directoryUnpackedSize = static_cast<unsigned int>(fields.unpacked);
    m_directoryPackedSize = static_cast<unsigned int>(fields.packed);
    const LBuffer directory =
        UnpackDirectory(header + m_directoryOffset, m_directoryPackedSize, m_directoryUnpackedSize, L_FUNCSIG);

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
