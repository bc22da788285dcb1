// A file's payload overlay: the file mapped for reading, the validated
// overlay header and the directory, from which streams are looked up.
#pragma once

#include "base/LBuffer.h"
#include "base/LClassArray.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "overlay/NameOverlay.h"
#include "system/LFileMapping.h"

class OverlayContent : public LRefObject {
public:
    typedef LClassArray<LPtrRef<NameOverlay>, LPtrRef<NameOverlay>, 16> NameArray;

    // Maps the file, finds the overlay behind the PE image's sections, checks
    // its header and reads the whole directory; throws on any format error.
    explicit OverlayContent(LUnicodeString path);

    // First name equal code unit for code unit, in it the first platform
    // equal or wildcard, in that the first language equal or wildcard.
    LBuffer GetOverlay(LUnicodeString name, unsigned int platform, unsigned int language);

    // What was read, for tools that show it.
    unsigned int GetFileSize() const { return m_mapping.GetSize(); }
    unsigned int GetOverlayStart() const { return m_overlayStart; }
    unsigned int GetOverlaySize() const { return m_overlaySize; }
    unsigned int GetHeaderSize() const { return m_headerSize; }
    unsigned int GetDirectoryOffset() const { return m_directoryOffset; }
    unsigned int GetDirectoryUnpackedSize() const { return m_directoryUnpackedSize; }
    // Equal to the unpacked size: the directory is stored raw.
    unsigned int GetDirectoryPackedSize() const { return m_directoryPackedSize; }
    const NameArray& GetNames() const { return m_names; }

private:
    const unsigned char* FileBase() const { return static_cast<const unsigned char*>(m_mapping.GetBase()); }

    LFileMapping m_mapping;
    unsigned int m_overlaySize;
    unsigned int m_headerSize;
    unsigned int m_directoryOffset;
    NameArray m_names;
    unsigned int m_overlayStart;
    unsigned int m_directoryUnpackedSize;
    unsigned int m_directoryPackedSize;
};
