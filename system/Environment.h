// Environment variables of the process.
#pragma once

#include "base/LUnicodeString.h"
#include "base/SystemErrorException.h"

namespace LCommon {
namespace System {

class Environment {
public:
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);
    L_EXCEPTION_CLASS(VariableNotFoundException, Exception);

    // The variable's value, whatever its length. Throws VariableNotFoundException
    // (203) when it does not exist.
    static LUnicodeString GetVariable(LUnicodeString name);
};

}  // namespace System
}  // namespace LCommon
