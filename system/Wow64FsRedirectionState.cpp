#include "system/Wow64FsRedirectionState.h"

#include "base/Assert.h"

namespace LCommon {
namespace System {

Wow64FsRedirectionState::Wow64FsRedirectionState() : m_supported(false), m_saved(nullptr) {}

Wow64FsRedirectionState::Wow64FsRedirectionState(void* saved) : m_supported(true), m_saved(saved) {}

void* Wow64FsRedirectionState::GetState() const
{
    L_CHECK(m_supported);
    return m_saved;
}

}  // namespace System
}  // namespace LCommon
