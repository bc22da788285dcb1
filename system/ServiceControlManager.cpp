#include "system/ServiceControlManager.h"

#include "base/Assert.h"
#include "system/ServiceFronts.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

Manager::Manager(LUnicodeString machine, LUnicodeString database, AccessType access)
{
    SC_HANDLE handle = OpenSCManagerU(machine.Data(), database.Data(), access);
    if (!handle) {
        const unsigned int error = GetLastError();
        BreakpointIfDebugged();
        if (error == ERROR_ACCESS_DENIED) {
            throw AccessDeniedException(L_FUNCSIG, __LINE__, error);
        }
        throw Exception(L_FUNCSIG, __LINE__, error);
    }
    m_handle = LPtrRef<Handle>(new Handle(handle));
}

LPtrRef<Manager> Manager::OpenLocalManager(AccessType access)
{
    return LPtrRef<Manager>(new Manager(LUnicodeString(), LUnicodeString(), access));
}

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
