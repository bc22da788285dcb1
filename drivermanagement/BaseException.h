// Root of every exception raised by the driver object model and its components,
// so the command layer can catch all of them after the specific cases.
#pragma once

#include "base/LBaseException.h"

namespace DriverManagement {

class BaseException : public LBaseException {
public:
    BaseException(const char* signature, int line) : LBaseException(signature, line) {}
    BaseException(const LBaseException* cause, const char* signature, int line)
        : LBaseException(cause, signature, line)
    {
    }
    L_EXCEPTION_CLONE(BaseException)
};

}  // namespace DriverManagement
