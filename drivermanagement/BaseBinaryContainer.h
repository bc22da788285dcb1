// The source of the bytes of a file the installer carries. Implementations
// read the payload appended to the installer; the file objects only ask.
#pragma once

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "drivermanagement/BaseException.h"

namespace DriverManagement {

class BaseBinaryContainer : public LRefObject {
public:
    class Exception;
    class BinaryNotFoundException;
    class InvalidBinaryException;

    // The complete file contents.
    virtual LBuffer GetBody() = 0;

protected:
    ~BaseBinaryContainer() override;
};

class BaseBinaryContainer::Exception : public BaseException {
public:
    Exception(const char* signature, int line) : BaseException(signature, line) {}
    Exception(const LBaseException* cause, const char* signature, int line) : BaseException(cause, signature, line) {}
    L_EXCEPTION_CLONE(Exception)
};

// The payload holds no entry for the file; the cause says why the lookup failed.
class BaseBinaryContainer::BinaryNotFoundException : public BaseBinaryContainer::Exception {
public:
    BinaryNotFoundException(const char* signature, int line) : Exception(signature, line) {}
    BinaryNotFoundException(const LBaseException* cause, const char* signature, int line)
        : Exception(cause, signature, line)
    {
    }
    L_EXCEPTION_CLONE(BinaryNotFoundException)
};

// The payload entry cannot be the file (too short, for example).
L_EXCEPTION_CLASS(BaseBinaryContainer::InvalidBinaryException, Exception);

}  // namespace DriverManagement
