#include "advapi32/ServiceCalls.h"

namespace winsim {
namespace service_calls {

namespace {

const DWORD kStandardExecute = READ_CONTROL;

DWORD Resolve(Machine& machine, SC_HANDLE handle, bool manager, DWORD neededAccess, const ScHandle** out)
{
    const ScHandle* entry = machine.services.FindHandle(handle);
    if (!entry || entry->isManager != manager) {
        return ERROR_INVALID_HANDLE;
    }
    if ((entry->access & neededAccess) != neededAccess) {
        return ERROR_ACCESS_DENIED;
    }
    *out = entry;
    return ERROR_SUCCESS;
}

struct AccessRules {
    DWORD genericRead;
    DWORD genericWrite;
    DWORD genericExecute;
    DWORD all;
    DWORD standardUser;  // what a standard user may have
    DWORD alwaysGranted;
};

DWORD Grant(const Machine& machine, const AccessRules& rules, DWORD desired, DWORD* granted)
{
    const DWORD allowed = machine.facts.isAdministrator ? rules.all : rules.standardUser;
    DWORD mapped = desired & rules.all;
    if (desired & GENERIC_READ) mapped |= rules.genericRead;
    if (desired & GENERIC_WRITE) mapped |= rules.genericWrite;
    if (desired & GENERIC_EXECUTE) mapped |= rules.genericExecute;
    if (desired & GENERIC_ALL) mapped |= rules.all;
    if (desired & MAXIMUM_ALLOWED) {
        mapped |= allowed;
    }
    if (mapped & ~allowed) {
        return ERROR_ACCESS_DENIED;
    }
    *granted = mapped | rules.alwaysGranted;
    return ERROR_SUCCESS;
}

const AccessRules kManagerRules = {
    STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    kStandardExecute | SC_MANAGER_CONNECT | SC_MANAGER_LOCK,
    SC_MANAGER_ALL_ACCESS,
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    SC_MANAGER_CONNECT,
};

const AccessRules kServiceRules = {
    STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
        SERVICE_ENUMERATE_DEPENDENTS,
    STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG,
    kStandardExecute | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL,
    SERVICE_ALL_ACCESS,
    READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
        SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL,
    0,
};

}  // namespace

DWORD ResolveManager(Machine& machine, SC_HANDLE handle, DWORD neededAccess, const ScHandle** out)
{
    return Resolve(machine, handle, true, neededAccess, out);
}

DWORD ResolveService(Machine& machine, SC_HANDLE handle, DWORD neededAccess, const ScHandle** out)
{
    return Resolve(machine, handle, false, neededAccess, out);
}

DWORD ResolveConfig(Machine& machine, SC_HANDLE handle, DWORD neededAccess, const ScHandle** out,
                    ServiceConfig* config)
{
    const DWORD error = ResolveService(machine, handle, neededAccess, out);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return machine.services.ReadConfig((*out)->service, config) ? ERROR_SUCCESS
                                                                : static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST);
}

DWORD GrantManagerAccess(const Machine& machine, DWORD desired, DWORD* granted)
{
    return Grant(machine, kManagerRules, desired, granted);
}

DWORD GrantServiceAccess(const Machine& machine, DWORD desired, DWORD* granted)
{
    return Grant(machine, kServiceRules, desired, granted);
}

std::u16string TextOf(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

void SplitDependencies(LPCWSTR list, std::vector<std::u16string>* services, std::vector<std::u16string>* groups)
{
    services->clear();
    groups->clear();
    if (!list) {
        return;
    }
    for (const WCHAR* entry = list; *entry; entry += std::char_traits<char16_t>::length(entry) + 1) {
        const std::u16string name(entry);
        if (name[0] == SC_GROUP_IDENTIFIERW) {
            if (name.size() > 1) {
                groups->push_back(name.substr(1));
            }
        } else {
            services->push_back(name);
        }
    }
}

}  // namespace service_calls
}  // namespace winsim
