// One service (a kernel driver or a Win32 service) of the service control
// manager: creating, opening, configuring, starting, controlling and deleting
// it. Failures are exceptions of the Service::Exception family, chosen by the
// Windows error read right after the failing call. Service::Status and
// Service::Config have their own headers.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/LUnicodeStringArray.h"
#include "base/SystemErrorException.h"
#include "system/ServiceControlHandle.h"
#include "system/ServiceControlManager.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

class Service : public LRefObject {
public:
    class Status;
    class Config;

    // A service access mask, passed through unchanged.
    enum AccessType : unsigned int {
        AccessQueryConfig = 0x00001,
        AccessChangeConfig = 0x00002,
        AccessQueryStatus = 0x00004,
        AccessStart = 0x00010,
        AccessStop = 0x00020,
        AccessUserDefinedControl = 0x00100,
        AccessDelete = 0x10000,
        AccessAll = 0xF01FF,
    };
    enum Type : unsigned int {
        KernelDriver = 0x01,
        FileSystemDriver = 0x02,
        Win32OwnProcess = 0x10,
        Win32ShareProcess = 0x20,
        InteractiveProcess = 0x100,
    };
    enum StartType : unsigned int {
        BootStart = 0,
        SystemStart = 1,
        AutoStart = 2,
        DemandStart = 3,
        Disabled = 4,
    };
    enum ErrorControlType : unsigned int {
        ErrorIgnore = 0,
        ErrorNormal = 1,
        ErrorSevere = 2,
        ErrorCritical = 3,
    };
    enum ControlType : unsigned int {
        ControlStop = 1,
        ControlPause = 2,
        ControlContinue = 3,
        ControlInterrogate = 4,
    };

    L_EXCEPTION_CLASS(Exception, WindowsErrorException);
    // 5 ERROR_ACCESS_DENIED
    L_EXCEPTION_CLASS(AccessDeniedException, Exception);
    // 1060 ERROR_SERVICE_DOES_NOT_EXIST
    L_EXCEPTION_CLASS(NotFoundException, Exception);
    // 1073 ERROR_SERVICE_EXISTS
    L_EXCEPTION_CLASS(AlreadyExistException, Exception);
    // 1078 ERROR_DUPLICATE_SERVICE_NAME
    L_EXCEPTION_CLASS(DuplicateNameException, Exception);
    // 1059 ERROR_CIRCULAR_DEPENDENCY
    L_EXCEPTION_CLASS(CircularDependencyException, Exception);
    // 1072 ERROR_SERVICE_MARKED_FOR_DELETE
    L_EXCEPTION_CLASS(MarkedForDeleteException, Exception);
    // 1055 ERROR_SERVICE_DATABASE_LOCKED
    L_EXCEPTION_CLASS(DatabaseLockedException, Exception);
    // 1056 ERROR_SERVICE_ALREADY_RUNNING
    L_EXCEPTION_CLASS(AlreadyRunningException, Exception);
    // 1062 ERROR_SERVICE_NOT_ACTIVE
    L_EXCEPTION_CLASS(NotRunningException, Exception);
    // 1052 ERROR_INVALID_SERVICE_CONTROL
    L_EXCEPTION_CLASS(InvalidControlException, Exception);
    // 120 ERROR_CALL_NOT_IMPLEMENTED: the description cannot be changed here.
    L_EXCEPTION_CLASS(NotSupportedException, Exception);

    Service(const LPtrRef<Manager>& manager, const LPtrRef<Handle>& handle) : m_manager(manager), m_handle(handle) {}

    // CreateServiceW with the arguments in this order; an empty dependency
    // array is passed as null, `tag` may be null.
    static LPtrRef<Service> Create(LPtrRef<Manager> manager, LUnicodeString name, LUnicodeString displayName,
                                   AccessType access, Type type, StartType start, ErrorControlType errorControl,
                                   LUnicodeString binaryPath, LUnicodeString loadOrderGroup, unsigned int* tag,
                                   LUnicodeStringArray dependencies, LUnicodeString startName,
                                   LUnicodeString password);
    static LPtrRef<Service> Open(LPtrRef<Manager> manager, LUnicodeString name, AccessType access);

    // The service goes when its last handle closes (and it is stopped).
    void Delete();
    void Start();
    LPtrRef<Status> Control(ControlType control);
    LPtrRef<Status> Stop();
    LPtrRef<Config> QueryConfig();
    void ChangeConfig(LUnicodeString displayName, Type type, StartType start, ErrorControlType errorControl,
                      LUnicodeString binaryPath, LUnicodeString loadOrderGroup, unsigned int* tag,
                      LUnicodeStringArray dependencies, LUnicodeString startName, LUnicodeString password);
    void ChangeDescription(LUnicodeString description);
    // The description, empty when none is set; NotSupportedException on
    // systems that keep none.
    LUnicodeString QueryDescription();

    const LPtrRef<Manager>& GetManager() const { return m_manager; }
    const LPtrRef<Handle>& GetHandle() const { return m_handle; }

private:
    LPtrRef<Manager> m_manager;
    LPtrRef<Handle> m_handle;
};

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
