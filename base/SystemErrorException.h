// Exceptions that carry an operating-system code.
#pragma once

#include "base/LBaseException.h"

namespace LCommon {
namespace System {

class SystemErrorException : public LBaseException {
public:
    SystemErrorException(const LBaseException* cause, const char* signature, int line, unsigned int code)
        : LBaseException(cause, signature, line), m_code(code)
    {
    }
    L_EXCEPTION_CLONE(SystemErrorException)

    virtual unsigned int GetSystemStatus() const { return m_code; }

protected:
    unsigned int m_code;
};

class WindowsErrorException : public SystemErrorException {
public:
    WindowsErrorException(const char* signature, int line, unsigned int windowsError)
        : SystemErrorException(nullptr, signature, line, windowsError)
    {
    }
    WindowsErrorException(const LBaseException* cause, const char* signature, int line, unsigned int windowsError)
        : SystemErrorException(cause, signature, line, windowsError)
    {
    }
    L_EXCEPTION_CLONE(WindowsErrorException)

    // Any Windows failure maps to the generic unsuccessful status.
    unsigned int GetSystemStatus() const override { return m_code != 0 ? 0xC0000001u : 0u; }
    virtual unsigned int GetWindowsError() const { return m_code; }
};

}  // namespace System
}  // namespace LCommon
