#include "overlay/OverlayManager.h"

#include "base/Assert.h"

OverlayManager::OverlayManager() : m_platform(0), m_language(0) {}

OverlayManager::~OverlayManager() {}

void OverlayManager::SetSource(LUnicodeString path, unsigned int platform, unsigned int language)
{
    m_content = LPtrRef<OverlayContent>();
    m_path = path;
    m_platform = platform;
    m_language = language;
}

LBuffer OverlayManager::GetOverlay(LUnicodeString name)
{
    // An unbound manager has no file to read.
    L_CHECK(m_path.Length() != 0);
    if (m_content.IsNull()) {
        m_content = LPtrRef<OverlayContent>(new OverlayContent(m_path));
    }
    return m_content->GetOverlay(name, m_platform, m_language);
}
