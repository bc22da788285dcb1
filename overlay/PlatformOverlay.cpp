#include "overlay/PlatformOverlay.h"

#include "base/Assert.h"
#include "base/LBaseException.h"
#include "overlay/OverlayEncoding.h"
#include "overlay/OverlayManager.h"
#include "overlay/OverlayTable.h"

PlatformOverlay::PlatformOverlay(LBuffer directory, unsigned int descriptorOffset, unsigned int overlayStart,
                                 unsigned int headerSize, unsigned int directoryOffset)
    : m_platform(0)
{
    try {
        L_CHECK(static_cast<unsigned long long>(descriptorOffset) + 8 <= directory.Size());
        const unsigned char* descriptor = directory.Data() + descriptorOffset;
        m_platform = LCommon::Load32(descriptor);
        const OverlayTableFaults faults = {248, u"Invalid languages offset", 253,
                                           u"Not enough space for languages descriptors"};
        ReadOverlayTable<LanguageOverlay>(directory, LCommon::Load32(descriptor + 4), 16, L_FUNCSIG, faults,
                                          overlayStart, headerSize, directoryOffset, m_languages);
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 260);
        throw;
    }
}

LBuffer PlatformOverlay::GetOverlay(const unsigned char* fileBase, unsigned int language)
{
    try {
        for (unsigned int i = 0; i < m_languages.Length(); ++i) {
            LanguageOverlay& candidate = *m_languages[i];
            if (candidate.GetLanguage() == language || candidate.GetLanguage() == OverlayWildcardCode) {
                return candidate.GetOverlay(fileBase);
            }
        }
        throw OverlayManager::NotFound(L_FUNCSIG, 341, u"Overlay language not found");
    } catch (LBaseException& passing) {
        AddTrace(passing, L_FUNCSIG, 343);
        throw;
    }
}
