// Environment variables of the process.
#pragma once

#include "base/LUnicodeString.h"
#include "base/SystemErrorException.h"

namespace LCommon {
namespace System {

class Environment {
public:
    class Exception : public WindowsErrorException {
    public:
        using WindowsErrorException::WindowsErrorException;
        L_EXCEPTION_CLONE(Exception)
    };
    class VariableNotFoundException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(VariableNotFoundException)
    };

    // The variable's value, whatever its length. Throws VariableNotFoundException
    // (203) when it does not exist.
    static LUnicodeString GetVariable(LUnicodeString name);
};

}  // namespace System
}  // namespace LCommon
