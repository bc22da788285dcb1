// General-purpose exceptions: a fixed 8-bit message, and a structured-exception code.
#pragma once

#include "base/LBaseException.h"

class LMessageException : public LBaseException {
public:
    // The message is cut to 255 characters and always zero-terminated.
    LMessageException(const LBaseException* cause, const char* signature, int line, const char* message);
    L_EXCEPTION_CLONE(LMessageException)

    const char* GetMessage() const { return m_message; }

private:
    char m_message[256];
};

class LSehException : public LBaseException {
public:
    LSehException(const char* signature, int line, unsigned int code)
        : LBaseException(signature, line), m_code(code)
    {
    }
    L_EXCEPTION_CLONE(LSehException)

    unsigned int GetCode() const { return m_code; }

private:
    unsigned int m_code;
};
