// A failure described by a UTF-16 message, raised by functions that build
// strings from system calls.
#pragma once

#include "base/LBaseException.h"
#include "base/LUnicodeString.h"

class LUnicodeStringException : public LBaseException {
public:
    LUnicodeStringException(const LBaseException* cause, const char* signature, int line,
                            const LUnicodeString& message)
        : LBaseException(cause, signature, line), m_message(message)
    {
    }
    L_EXCEPTION_CLONE(LUnicodeStringException)

    const LUnicodeString& GetMessage() const { return m_message; }

private:
    LUnicodeString m_message;
};
