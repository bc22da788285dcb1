// A connection to the service control manager. Failures are exceptions of
// the Manager::Exception family, chosen by the Windows error.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/SystemErrorException.h"
#include "system/ServiceControlHandle.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

class Manager : public LRefObject {
public:
    // A service-manager access mask, passed through unchanged.
    enum AccessType : unsigned int {
        AccessConnect = 0x0001,        // SC_MANAGER_CONNECT
        AccessCreateService = 0x0002,  // SC_MANAGER_CREATE_SERVICE
        AccessAll = 0xF003F,           // SC_MANAGER_ALL_ACCESS
    };

    L_EXCEPTION_CLASS(Exception, WindowsErrorException);
    L_EXCEPTION_CLASS(AccessDeniedException, Exception);

    // OpenSCManagerW; an empty machine or database is the local, active one.
    Manager(LUnicodeString machine, LUnicodeString database, AccessType access);

    static LPtrRef<Manager> OpenLocalManager(AccessType access);

    const LPtrRef<Handle>& GetHandle() const { return m_handle; }

private:
    LPtrRef<Handle> m_handle;
};

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
