// Root of every failure of the signature subsystem. Each raise point passes
// its own signature text and a fixed location code as the line.
#pragma once

#include "base/Assert.h"
#include "base/LBaseException.h"

namespace LCommon {
namespace Crypto {

class CryptoException : public LBaseException {
public:
    CryptoException(const char* signature, int location) : LBaseException(signature, location) {}
    L_EXCEPTION_CLONE(CryptoException)

    // The location code is the line field of the exception.
    int GetLocation() const { return GetLine(); }
};

// Declares a failure of the subsystem below `Base`: like every one of them it
// carries only the raising function's signature text and a location code.
#define L_CRYPTO_EXCEPTION(Class, Base)                                       \
    class Class : public Base {                                               \
    public:                                                                   \
        Class(const char* signature, int location) : Base(signature, location) {} \
        L_EXCEPTION_CLONE(Class)                                              \
    }

// Stops at a breakpoint when debugged, then throws.
template <class ExceptionClass>
[[noreturn]] void RaiseCrypto(const char* signature, int location)
{
    BreakpointIfDebugged();
    throw ExceptionClass(signature, location);
}

}  // namespace Crypto
}  // namespace LCommon
