// The last directory level: one stream of one name, platform and language.
#pragma once

#include "base/LBuffer.h"
#include "base/LObject.h"

class LanguageOverlay : public LRefObject {
public:
    // Reads the 16-byte descriptor at `descriptorOffset` of the directory and
    // checks that the stream lies between the header and the directory.
    LanguageOverlay(LBuffer directory, unsigned int descriptorOffset, unsigned int overlayStart,
                    unsigned int headerSize, unsigned int directoryOffset);

    // The stream's bytes, copied or inflated from the mapped file.
    LBuffer GetOverlay(const unsigned char* fileBase);

    unsigned int GetLanguage() const { return m_language; }
    // A file offset: the overlay start plus the stream's overlay offset.
    unsigned int GetStreamPosition() const { return m_streamPosition; }
    unsigned int GetUnpackedSize() const { return m_unpackedSize; }
    // Equal to the unpacked size: stored raw; smaller: a zlib stream.
    unsigned int GetPackedSize() const { return m_packedSize; }

private:
    unsigned int m_language;
    unsigned int m_streamPosition;
    unsigned int m_unpackedSize;
    unsigned int m_packedSize;
};
