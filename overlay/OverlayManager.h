// The payload of one file for one platform and language, loaded on first use.
#pragma once

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/LUnicodeStringException.h"
#include "overlay/OverlayContent.h"

class OverlayManager : public LObject {
public:
    // A lookup found no entry for the name, platform or language.
    class NotFound : public LUnicodeStringException {
    public:
        NotFound(const char* signature, int line, const LUnicodeString& message)
            : LUnicodeStringException(nullptr, signature, line, message)
        {
        }
        L_EXCEPTION_CLONE(NotFound)
    };

    OverlayManager();
    ~OverlayManager() override;
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    // Drops any loaded content and binds the file and codes; reads nothing.
    void SetSource(LUnicodeString path, unsigned int platform, unsigned int language);

    // Loads the content on first use (a failed load leaves none, and the
    // next call tries again), then looks the name up with the bound codes.
    LBuffer GetOverlay(LUnicodeString name);

private:
    LPtrRef<OverlayContent> m_content;
    LUnicodeString m_path;
    unsigned int m_platform;
    unsigned int m_language;
};
