#include "overlay/NameOverlay.h"

#include "base/Assert.h"
#include "base/LBaseException.h"
#include "overlay/OverlayEncoding.h"
#include "overlay/OverlayManager.h"
#include "overlay/OverlayTable.h"

namespace {

// The name's code units are stored little-endian and unaligned.
LUnicodeString ReadName(const unsigned char* units, unsigned int length)
{
    LBuffer aligned;
    aligned.SetSize(static_cast<unsigned long long>(length) * sizeof(char16_t));
    char16_t* name = reinterpret_cast<char16_t*>(aligned.Lock());
    for (unsigned int i = 0; i < length; ++i) {
        name[i] = static_cast<char16_t>(LCommon::Load16(units + 2 * i));
    }
    LUnicodeString result(name, length);
    if (name) {
        aligned.Unlock();
    }
    return result;
}

}  // namespace

NameOverlay::NameOverlay(LBuffer directory, unsigned int descriptorOffset, unsigned int overlayStart,
                         unsigned int headerSize, unsigned int directoryOffset)
{
    try {
        const unsigned long long size = directory.Size();
        L_CHECK(static_cast<unsigned long long>(descriptorOffset) + 8 <= size);
        const unsigned char* bytes = directory.Data();
        const unsigned long long record = LCommon::Load32(bytes + descriptorOffset);
        if (record > size || record + 4 > size) {
            RaiseOverlayFormatError(L_FUNCSIG, 196, u"Invalid offsets in name descriptor");
        }
        const unsigned int length = LCommon::Load16(bytes + record);
        if (record + 2 + 2ull * length > size) {
            RaiseOverlayFormatError(L_FUNCSIG, 202, u"Invalid name size");
        }
        m_name = ReadName(bytes + record + 2, length);

        const OverlayTableFaults faults = {211, u"Invalid platforms offset", 216,
                                           u"Not enough space for platform descriptors"};
        const unsigned long long platforms = LCommon::Load32(bytes + descriptorOffset + 4);
        ReadOverlayTable<PlatformOverlay>(directory, platforms, 8, L_FUNCSIG, faults, overlayStart, headerSize,
                                          directoryOffset, m_platforms);
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 223);
        throw;
    }
}

LBuffer NameOverlay::GetOverlay(const unsigned char* fileBase, unsigned int platform, unsigned int language)
{
    try {
        for (unsigned int i = 0; i < m_platforms.Length(); ++i) {
            PlatformOverlay& candidate = *m_platforms[i];
            if (candidate.GetPlatform() == platform || candidate.GetPlatform() == OverlayWildcardCode) {
                return candidate.GetOverlay(fileBase, language);
            }
        }
        throw OverlayManager::NotFound(L_FUNCSIG, 323, u"Overlay platform not found");
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 325);
        throw;
    }
}
