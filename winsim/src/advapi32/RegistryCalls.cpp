#include "advapi32/RegistryCalls.h"

#include <algorithm>
#include <cstdint>

namespace winsim {
namespace registry_calls {

namespace {

const DWORD kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
const DWORD kAllKeyRights = KEY_ALL_ACCESS;

// What the user may hold on a key of the hive.
DWORD AllowedRights(const Machine& machine, RegistryHive hive)
{
    return MayWrite(machine, hive) ? kAllKeyRights : static_cast<DWORD>(KEY_READ);
}

}  // namespace

bool MayWrite(const Machine& machine, RegistryHive hive)
{
    return machine.facts.isAdministrator || hive != RegistryHive::LocalMachine;
}

LSTATUS Resolve(Machine& machine, HKEY handle, DWORD neededAccess, OpenKey* out)
{
    if (handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER) {
        // The predefined keys are always open, with what the user may do.
        const RegistryHive hive = handle == HKEY_LOCAL_MACHINE ? RegistryHive::LocalMachine : RegistryHive::CurrentUser;
        *out = OpenKey{machine.registry.RootPointer(hive), hive, AllowedRights(machine, hive), true};
    } else {
        const Registry::Handle* open = machine.registry.FindHandle(handle);
        if (!open) {
            return ERROR_INVALID_HANDLE;
        }
        *out = OpenKey{open->key, open->hive, open->access, false};
    }
    if ((out->access & neededAccess) != neededAccess) {
        return ERROR_ACCESS_DENIED;
    }
    if (out->key->IsDeleted()) {
        return ERROR_KEY_DELETED;
    }
    return ERROR_SUCCESS;
}

LSTATUS GrantAccess(const Machine& machine, RegistryHive hive, REGSAM desired, DWORD* granted)
{
    const DWORD allowed = AllowedRights(machine, hive);
    DWORD rights = desired & ~static_cast<DWORD>(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE |
                                                 GENERIC_ALL | MAXIMUM_ALLOWED);
    if (desired & (GENERIC_READ | GENERIC_EXECUTE)) {
        rights |= KEY_READ;
    }
    if (desired & GENERIC_WRITE) {
        rights |= KEY_WRITE;
    }
    if (desired & GENERIC_ALL) {
        rights |= kAllKeyRights;
    }
    if (desired & MAXIMUM_ALLOWED) {
        rights |= allowed;
    }
    // Only the rights a key has are granted; SYNCHRONIZE and the like mean
    // nothing for keys.
    rights &= kAllKeyRights;
    if ((rights & kWriteRights) && !MayWrite(machine, hive)) {
        return ERROR_ACCESS_DENIED;
    }
    *granted = rights;
    return ERROR_SUCCESS;
}

LSTATUS ResolvePath(Machine& machine, HKEY handle, const std::u16string& subKey, OpenKey* from,
                    std::vector<std::u16string>* names)
{
    LSTATUS status = Resolve(machine, handle, 0, from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return SplitRegistryPath(subKey, names);
}

LSTATUS DeliverName(const std::u16string& name, LPWSTR buffer, LPDWORD count)
{
    if (*count <= name.size()) {
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

bool QueryArgumentsValid(LPDWORD reserved, LPBYTE data, LPDWORD dataSize)
{
    return !reserved && (!data || dataSize);
}

std::u16string NameOf(LPCWSTR name)
{
    return name ? std::u16string(name) : std::u16string();
}

}  // namespace registry_calls
}  // namespace winsim
