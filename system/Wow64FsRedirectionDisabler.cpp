#include "system/Wow64FsRedirectionDisabler.h"

#include "base/LBaseException.h"
#include "system/Manager.h"

namespace LCommon {
namespace System {

Wow64FsRedirectionDisabler::Wow64FsRedirectionDisabler() : m_state(Manager::Instance().DisableWow64FsRedirection()) {}

Wow64FsRedirectionDisabler::~Wow64FsRedirectionDisabler()
{
    try {
        Restore();
    } catch (const LBaseException&) {
    }
}

void Wow64FsRedirectionDisabler::Restore()
{
    if (m_state.IsNull()) {
        return;
    }
    LPtrRef<Wow64FsRedirectionState> state = m_state;
    m_state = LPtrRef<Wow64FsRedirectionState>();
    Manager::Instance().RestoreWow64FsRedirection(state);
}

}  // namespace System
}  // namespace LCommon
