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

    class Exception : public WindowsErrorException {
    public:
        using WindowsErrorException::WindowsErrorException;
        L_EXCEPTION_CLONE(Exception)
    };
    // 5 ERROR_ACCESS_DENIED
    class AccessDeniedException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(AccessDeniedException)
    };
    // 1060 ERROR_SERVICE_DOES_NOT_EXIST
    class NotFoundException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(NotFoundException)
    };
    // 1073 ERROR_SERVICE_EXISTS
    class AlreadyExistException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(AlreadyExistException)
    };
    // 1078 ERROR_DUPLICATE_SERVICE_NAME
    class DuplicateNameException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(DuplicateNameException)
    };
    // 1059 ERROR_CIRCULAR_DEPENDENCY
    class CircularDependencyException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(CircularDependencyException)
    };
    // 1072 ERROR_SERVICE_MARKED_FOR_DELETE
    class MarkedForDeleteException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(MarkedForDeleteException)
    };
    // 1055 ERROR_SERVICE_DATABASE_LOCKED
    class DatabaseLockedException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(DatabaseLockedException)
    };
    // 1056 ERROR_SERVICE_ALREADY_RUNNING
    class AlreadyRunningException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(AlreadyRunningException)
    };
    // 1062 ERROR_SERVICE_NOT_ACTIVE
    class NotRunningException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(NotRunningException)
    };
    // 1052 ERROR_INVALID_SERVICE_CONTROL
    class InvalidControlException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(InvalidControlException)
    };
    // 120 ERROR_CALL_NOT_IMPLEMENTED: the description cannot be changed here.
    class NotSupportedException : public Exception {
    public:
        using Exception::Exception;
        L_EXCEPTION_CLONE(NotSupportedException)
    };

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
