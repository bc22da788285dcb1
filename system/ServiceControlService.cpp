#include "system/ServiceControlService.h"

#include <cstdint>
#include <initializer_list>

#include "base/Assert.h"
#include "base/LBuffer.h"
#include "base/TextBoundary.h"
#include "system/LateBound.h"
#include "system/ServiceControlConfig.h"
#include "system/ServiceControlStatus.h"
#include "system/ServiceFronts.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

namespace {

// Throws the family member for `error` when the operation lists that error
// among those it tells apart; any other error is the plain Service::Exception.
[[noreturn]] void Raise(const char* signature, int line, unsigned int error,
                        std::initializer_list<unsigned int> distinguished)
{
    BreakpointIfDebugged();
    bool listed = false;
    for (unsigned int code : distinguished) {
        listed = listed || code == error;
    }
    if (listed) {
        switch (error) {
        case ERROR_ACCESS_DENIED:
            throw Service::AccessDeniedException(signature, line, error);
        case ERROR_SERVICE_DOES_NOT_EXIST:
            throw Service::NotFoundException(signature, line, error);
        case ERROR_SERVICE_EXISTS:
            throw Service::AlreadyExistException(signature, line, error);
        case ERROR_DUPLICATE_SERVICE_NAME:
            throw Service::DuplicateNameException(signature, line, error);
        case ERROR_CIRCULAR_DEPENDENCY:
            throw Service::CircularDependencyException(signature, line, error);
        case ERROR_SERVICE_MARKED_FOR_DELETE:
            throw Service::MarkedForDeleteException(signature, line, error);
        case ERROR_SERVICE_DATABASE_LOCKED:
            throw Service::DatabaseLockedException(signature, line, error);
        case ERROR_SERVICE_ALREADY_RUNNING:
            throw Service::AlreadyRunningException(signature, line, error);
        case ERROR_SERVICE_NOT_ACTIVE:
            throw Service::NotRunningException(signature, line, error);
        case ERROR_INVALID_SERVICE_CONTROL:
            throw Service::InvalidControlException(signature, line, error);
        case ERROR_CALL_NOT_IMPLEMENTED:
            throw Service::NotSupportedException(signature, line, error);
        default:
            break;
        }
    }
    throw Service::Exception(signature, line, error);
}

// The multi-string of a non-empty array; the empty array is no list at all.
const char16_t* DependencyList(const LUnicodeStringArray& dependencies, LBuffer& storage)
{
    if (dependencies.Length() == 0) {
        return nullptr;
    }
    storage = dependencies.Serialize();
    return reinterpret_cast<const char16_t*>(storage.Data());
}

// Beyond this a system that keeps asking for more will never be satisfied.
const unsigned int kLargestConfig = 1u << 20;
const unsigned int kPointerAlignment = alignof(QUERY_SERVICE_CONFIGW);

// Gives `buffer` room for `size` bytes from a start aligned for pointers
// and locks it; the answer is that start.
unsigned char* LockAligned(LBuffer& buffer, unsigned int size)
{
    buffer.SetSize(size + kPointerAlignment);
    unsigned char* block = buffer.Lock();
    const std::uintptr_t misalignment = reinterpret_cast<std::uintptr_t>(block) % kPointerAlignment;
    return block + (misalignment == 0 ? 0 : kPointerAlignment - misalignment);
}

LUnicodeString TextOf(LPCWSTR text)
{
    return LUnicodeString(text ? UnitText(text) : nullptr);
}

}  // namespace

LPtrRef<Service> Service::Create(LPtrRef<Manager> manager, LUnicodeString name, LUnicodeString displayName,
                                 AccessType access, Type type, StartType start, ErrorControlType errorControl,
                                 LUnicodeString binaryPath, LUnicodeString loadOrderGroup, unsigned int* tag,
                                 LUnicodeStringArray dependencies, LUnicodeString startName, LUnicodeString password)
{
    LBuffer list;
    DWORD tagValue = tag ? *tag : 0;
    SC_HANDLE handle = CreateServiceU(manager->GetHandle()->Get(), name.Data(), displayName.Data(), access, type,
                                      start, errorControl, binaryPath.Data(), loadOrderGroup.Data(),
                                      tag ? &tagValue : nullptr, DependencyList(dependencies, list),
                                      startName.Data(), password.Data());
    if (!handle) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(),
              {ERROR_ACCESS_DENIED, ERROR_CIRCULAR_DEPENDENCY, ERROR_SERVICE_EXISTS, ERROR_DUPLICATE_SERVICE_NAME});
    }
    if (tag) {
        *tag = tagValue;
    }
    return LPtrRef<Service>(new Service(manager, LPtrRef<Handle>(new Handle(handle))));
}

LPtrRef<Service> Service::Open(LPtrRef<Manager> manager, LUnicodeString name, AccessType access)
{
    SC_HANDLE handle = OpenServiceU(manager->GetHandle()->Get(), name.Data(), access);
    if (!handle) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), {ERROR_ACCESS_DENIED, ERROR_SERVICE_DOES_NOT_EXIST});
    }
    return LPtrRef<Service>(new Service(manager, LPtrRef<Handle>(new Handle(handle))));
}

void Service::Delete()
{
    if (!DeleteService(m_handle->Get())) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), {ERROR_ACCESS_DENIED, ERROR_SERVICE_MARKED_FOR_DELETE});
    }
}

void Service::Start()
{
    if (!StartServiceU(m_handle->Get(), 0, nullptr)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(),
              {ERROR_ACCESS_DENIED, ERROR_SERVICE_DATABASE_LOCKED, ERROR_SERVICE_ALREADY_RUNNING,
               ERROR_SERVICE_MARKED_FOR_DELETE});
    }
}

LPtrRef<Service::Status> Service::Control(ControlType control)
{
    SERVICE_STATUS status = {};
    if (!ControlService(m_handle->Get(), control, &status)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(),
              {ERROR_ACCESS_DENIED, ERROR_INVALID_SERVICE_CONTROL, ERROR_SERVICE_NOT_ACTIVE,
               ERROR_SERVICE_MARKED_FOR_DELETE});
    }
    return LPtrRef<Status>(new Status(status.dwServiceType, status.dwCurrentState, status.dwControlsAccepted,
                                      status.dwWin32ExitCode, status.dwServiceSpecificExitCode, status.dwCheckPoint,
                                      status.dwWaitHint));
}

LPtrRef<Service::Status> Service::Stop()
{
    return Control(ControlStop);
}

LPtrRef<Service::Config> Service::QueryConfig()
{
    LBuffer buffer;
    unsigned int size = 128;
    for (;;) {
        // The structure holds pointers.
        QUERY_SERVICE_CONFIGW* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(LockAligned(buffer, size));
        DWORD needed = 0;
        const BOOL done = QueryServiceConfigU(m_handle->Get(), config, size, &needed);
        const unsigned int error = done ? 0u : static_cast<unsigned int>(GetLastError());
        if (done) {
            LUnicodeStringArray dependencies;
            if (config->lpDependencies) {
                dependencies.Deserialize(UnitText(config->lpDependencies));
            }
            LPtrRef<Config> result(new Config(config->dwServiceType, config->dwStartType, config->dwErrorControl,
                                              TextOf(config->lpBinaryPathName), TextOf(config->lpLoadOrderGroup),
                                              config->dwTagId, dependencies, TextOf(config->lpServiceStartName),
                                              TextOf(config->lpDisplayName)));
            buffer.Unlock();
            return result;
        }
        buffer.Unlock();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            Raise(L_FUNCSIG, __LINE__, error, {ERROR_ACCESS_DENIED});
        }
        if (size >= needed) {
            if (size >= kLargestConfig) {
                Raise(L_FUNCSIG, __LINE__, error, {});
            }
            size *= 2;
        } else {
            size = static_cast<unsigned int>(needed);
        }
    }
}

void Service::ChangeConfig(LUnicodeString displayName, Type type, StartType start, ErrorControlType errorControl,
                           LUnicodeString binaryPath, LUnicodeString loadOrderGroup, unsigned int* tag,
                           LUnicodeStringArray dependencies, LUnicodeString startName, LUnicodeString password)
{
    LBuffer list;
    DWORD tagValue = tag ? *tag : 0;
    if (!ChangeServiceConfigU(m_handle->Get(), type, start, errorControl, binaryPath.Data(), loadOrderGroup.Data(),
                              tag ? &tagValue : nullptr, DependencyList(dependencies, list), startName.Data(),
                              password.Data(), displayName.Data())) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(),
              {ERROR_ACCESS_DENIED, ERROR_CIRCULAR_DEPENDENCY, ERROR_SERVICE_MARKED_FOR_DELETE,
               ERROR_DUPLICATE_SERVICE_NAME});
    }
    if (tag) {
        *tag = tagValue;
    }
}

void Service::ChangeDescription(LUnicodeString description)
{
    SERVICE_DESCRIPTIONW info;
    info.lpDescription = const_cast<LPWSTR>(ApiText(description.Data()));
    if (!LateBound::ChangeServiceConfig2W(m_handle->Get(), SERVICE_CONFIG_DESCRIPTION, &info)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), {ERROR_ACCESS_DENIED, ERROR_CALL_NOT_IMPLEMENTED});
    }
}

LUnicodeString Service::QueryDescription()
{
    LBuffer buffer;
    DWORD size = 256;
    for (;;) {
        // A SERVICE_DESCRIPTIONW (one pointer) and the text it points to.
        unsigned char* start = LockAligned(buffer, size);
        DWORD needed = 0;
        const BOOL done = LateBound::QueryServiceConfig2W(m_handle->Get(), SERVICE_CONFIG_DESCRIPTION, start, size,
                                                          &needed);
        const unsigned int error = done ? 0u : static_cast<unsigned int>(GetLastError());
        if (done) {
            const SERVICE_DESCRIPTIONW* info = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(start);
            LUnicodeString description = TextOf(info->lpDescription);
            buffer.Unlock();
            return description;
        }
        buffer.Unlock();
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= size || needed > kLargestConfig) {
            Raise(L_FUNCSIG, __LINE__, error, {ERROR_ACCESS_DENIED, ERROR_CALL_NOT_IMPLEMENTED});
        }
        size = needed;
    }
}

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
