// The top directory level: one name and its platform table.
#pragma once

#include "base/LBuffer.h"
#include "base/LClassArray.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "overlay/PlatformOverlay.h"

class NameOverlay : public LRefObject {
public:
    typedef LClassArray<LPtrRef<PlatformOverlay>, LPtrRef<PlatformOverlay>, 16> PlatformArray;

    // Reads the 8-byte name descriptor at `descriptorOffset` of the
    // directory: the name record, then the platforms in table order.
    NameOverlay(LBuffer directory, unsigned int descriptorOffset, unsigned int overlayStart, unsigned int headerSize,
                unsigned int directoryOffset);

    // The stream of the first platform equal to `platform` or the wildcard;
    // later platforms are never consulted, even when that one lacks the
    // language.
    LBuffer GetOverlay(const unsigned char* fileBase, unsigned int platform, unsigned int language);

    const LUnicodeString& GetName() const { return m_name; }
    const PlatformArray& GetPlatforms() const { return m_platforms; }

private:
    LUnicodeString m_name;
    PlatformArray m_platforms;
};
