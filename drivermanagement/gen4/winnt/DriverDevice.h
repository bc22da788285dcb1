// The conversation with a running component driver through its devices:
// whether it is there, whether the running instance is the one this
// installer carries, and a handle to its main device with the driver's
// refusal codes turned into the object model's exceptions. Both component
// drivers speak it the same way; only the names and codes differ.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "system/Handle.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverDevice {
public:
    // What a refusal code of the driver means.
    enum Refusal { RefusalIncompatibleOs, RefusalUsageConflict, RefusalSafeMode };
    struct RefusalCode {
        unsigned int error;  // the Windows error the open fails with
        Refusal refusal;
    };

    // 1 when the device exists, 0 when it does not; any other failure to
    // open it propagates as the file layer's exception.
    static unsigned int IsPresent(const LUnicodeString& devicePath);

    // 1 unless the running driver's answer to the state query contradicts
    // what is wanted: another build type, an older version or another target
    // OS version. BuildAny and AnyVersion accept anything. A missing device
    // answers 0: there is no running driver to be current.
    static unsigned int IsStateCurrent(const LUnicodeString& devicePath, unsigned int controlCode,
                                       unsigned int buildType, unsigned long long version,
                                       unsigned long long targetOsVersion);

    // Opens the device for reading. A failure whose error is in `refusals`
    // raises the matching BaseObject exception with the caller's signature
    // and line; any other propagates unchanged.
    static LPtrRef<LCommon::System::Handle> Open(const LUnicodeString& devicePath, unsigned int flags,
                                                 const RefusalCode* refusals, unsigned int refusalCount,
                                                 const char* signature, int line);
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
