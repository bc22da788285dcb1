#include "overlay/LanguageOverlay.h"

#include "base/Assert.h"
#include "base/LBaseException.h"
#include "overlay/OverlayEncoding.h"

LanguageOverlay::LanguageOverlay(LBuffer directory, unsigned int descriptorOffset, unsigned int overlayStart,
                                 unsigned int headerSize, unsigned int directoryOffset)
    : m_language(0), m_streamPosition(0), m_unpackedSize(0), m_packedSize(0)
{
    try {
        L_CHECK(static_cast<unsigned long long>(descriptorOffset) + 16 <= directory.Size());
        const unsigned char* descriptor = directory.Data() + descriptorOffset;
        m_language = LCommon::Load32(descriptor);
        const unsigned int streamOffset = LCommon::Load32(descriptor + 4);
        m_unpackedSize = LCommon::Load32(descriptor + 8);
        m_packedSize = LCommon::Load32(descriptor + 12);
        // In 64 bits: a packed size near 4 GiB must not wrap past the directory.
        if (streamOffset < headerSize || streamOffset > directoryOffset ||
            static_cast<unsigned long long>(streamOffset) + m_packedSize > directoryOffset) {
            RaiseOverlayFormatError(L_FUNCSIG, 279, u"Invalid stream offset");
        }
        if (m_unpackedSize < m_packedSize) {
            RaiseOverlayFormatError(L_FUNCSIG, 283, u"Invalid decompressed size");
        }
        m_streamPosition = overlayStart + streamOffset;
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 289);
        throw;
    }
}

LBuffer LanguageOverlay::GetOverlay(const unsigned char* fileBase)
{
    try {
        const unsigned char* stream = fileBase + m_streamPosition;
        if (m_unpackedSize == m_packedSize) {
            return LBuffer(stream, m_packedSize);
        }
        LBuffer unpacked;
        if (!InflateOverlayStream(stream, m_packedSize, m_unpackedSize, unpacked)) {
            RaiseOverlayFormatError(L_FUNCSIG, 371, u"Uncompression error");
        }
        return unpacked;
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 380);
        throw;
    }
}
