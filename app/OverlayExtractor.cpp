#include "app/OverlayExtractor.h"

#include "app/DriverInstaller.h"
#include "base/Assert.h"
#include "overlay/OverlayManager.h"

namespace DriverManagement {
namespace ProjectSpecific {

OverlayExtractor::OverlayExtractor() : m_cacheValid(0) {}

OverlayExtractor::~OverlayExtractor() {}

LBuffer OverlayExtractor::Get(LUnicodeString name)
{
    if (m_cacheValid != 0 && m_cachedName == name) {
        return m_cachedEntry;
    }
    LBuffer entry;
    try {
        entry = DriverInstaller::Instance().GetOverlayManager().GetOverlay(name);
    } catch (const OverlayManager::NotFound& notFound) {
        BreakpointIfDebugged();
        throw NotFoundException(&notFound,
                                "class LBuffer __cdecl DriverManagement::ProjectSpecific::OverlayExtractor::Get("
                                "class LUnicodeString)",
                                58);
    }
    // Any other failure left the cache as it was; only a complete read replaces it.
    m_cachedEntry = entry;
    m_cachedName = name;
    m_cacheValid = 1;
    return m_cachedEntry;
}

}  // namespace ProjectSpecific
}  // namespace DriverManagement
