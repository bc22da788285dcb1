// The middle directory level: the language table of one platform of a name.
#pragma once

#include "base/LBuffer.h"
#include "base/LClassArray.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "overlay/LanguageOverlay.h"

class PlatformOverlay : public LRefObject {
public:
    typedef LClassArray<LPtrRef<LanguageOverlay>, LPtrRef<LanguageOverlay>, 16> LanguageArray;

    // Reads the 8-byte platform descriptor at `descriptorOffset` of the
    // directory and builds its languages in table order.
    PlatformOverlay(LBuffer directory, unsigned int descriptorOffset, unsigned int overlayStart,
                    unsigned int headerSize, unsigned int directoryOffset);

    // The stream of the first language equal to `language` or the wildcard.
    LBuffer GetOverlay(const unsigned char* fileBase, unsigned int language);

    unsigned int GetPlatform() const { return m_platform; }
    const LanguageArray& GetLanguages() const { return m_languages; }

private:
    unsigned int m_platform;
    LanguageArray m_languages;
};
