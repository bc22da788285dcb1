// A critical section as a reference-counted object.
#pragma once

#include <windows.h>

#include "base/LObject.h"
#include "base/SystemErrorException.h"

namespace LCommon {
namespace System {

class CriticalSection : public LRefObject {
public:
    class Exception : public WindowsErrorException {
    public:
        using WindowsErrorException::WindowsErrorException;
        L_EXCEPTION_CLONE(Exception)
    };

    CriticalSection();
    ~CriticalSection() override;

    void Enter();
    void Leave();

private:
    CRITICAL_SECTION m_section;
};

}  // namespace System
}  // namespace LCommon
