// Scope guard: WOW64 file-system redirection is off while it lives, so that a
// 32-bit build on 64-bit Windows works on the real system directories.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "system/Wow64FsRedirectionState.h"

namespace LCommon {
namespace System {

class Wow64FsRedirectionDisabler : public LObject {
public:
    Wow64FsRedirectionDisabler();
    // Restores redirection if Restore() has not; a failure here is dropped,
    // since this only happens while another exception unwinds the stack and
    // that first exception must keep propagating.
    ~Wow64FsRedirectionDisabler() override;

    // Restores redirection on the normal path; a failure is thrown as the
    // system manager's WindowsErrorException. Does nothing the second time.
    void Restore();

    Wow64FsRedirectionDisabler(const Wow64FsRedirectionDisabler&) = delete;
    Wow64FsRedirectionDisabler& operator=(const Wow64FsRedirectionDisabler&) = delete;

private:
    LPtrRef<Wow64FsRedirectionState> m_state;
};

}  // namespace System
}  // namespace LCommon
