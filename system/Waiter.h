// A delay of the calling thread, optionally alertable.
#pragma once

#include "base/LBaseException.h"

namespace LCommon {
namespace System {

class Waiter {
public:
    L_EXCEPTION_CLASS(Exception, LBaseException);

    // Waits `milliseconds`. An alertable wait that an I/O completion or APC
    // ends early goes on sleeping for the rest of the time since the start.
    static void Delay(unsigned int milliseconds, unsigned int alertable);
};

}  // namespace System
}  // namespace LCommon
