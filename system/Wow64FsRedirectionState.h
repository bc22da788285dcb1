// What switching WOW64 file-system redirection off left behind: whether it was
// switched off at all, and the value that switches it back on.
#pragma once

#include "base/LObject.h"

namespace LCommon {
namespace System {

class Wow64FsRedirectionState : public LRefObject {
public:
    // Redirection control not supported: nothing was changed.
    Wow64FsRedirectionState();
    // Redirection was switched off; `saved` restores it.
    explicit Wow64FsRedirectionState(void* saved);

    bool IsSupported() const { return m_supported; }
    void* GetState() const;

private:
    bool m_supported;
    void* m_saved;
};

}  // namespace System
}  // namespace LCommon
