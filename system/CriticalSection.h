// A critical section as a reference-counted object.
#pragma once

#include <windows.h>

#include "base/LObject.h"
#include "base/SystemErrorException.h"

namespace LCommon {
namespace System {

class CriticalSection : public LRefObject {
public:
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);

    CriticalSection();
    ~CriticalSection() override;

    void Enter();
    void Leave();

private:
    CRITICAL_SECTION m_section;
};

}  // namespace System
}  // namespace LCommon
