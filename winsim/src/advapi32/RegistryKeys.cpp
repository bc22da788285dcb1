// advapi32: creating, opening, closing, deleting and listing registry keys.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "advapi32/RegistryCalls.h"

namespace winsim {
namespace registry_calls {

namespace {

// Follows `names` from `start`; the deepest existing key and how many names
// it took to reach it.
std::shared_ptr<Registry::Key> Walk(const std::shared_ptr<Registry::Key>& start,
                                    const std::vector<std::u16string>& names, std::size_t* reached)
{
    std::shared_ptr<Registry::Key> key = start;
    *reached = 0;
    while (*reached < names.size()) {
        std::shared_ptr<Registry::Key> next = key->FindSubkey(names[*reached]);
        if (!next) {
            break;
        }
        key = next;
        ++*reached;
    }
    return key;
}

void SetFileTime(std::uint64_t time, PFILETIME out)
{
    if (out) {
        out->dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
        out->dwHighDateTime = static_cast<DWORD>(time >> 32);
    }
}

}  // namespace

LSTATUS OpenKeyBody(Machine& machine, HKEY parent, const std::u16string& subKey, REGSAM desired, PHKEY result)
{
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey from;
    std::vector<std::u16string> names;
    LSTATUS status = ResolvePath(machine, parent, subKey, &from, &names);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (names.empty() && from.predefined) {
        // Windows hands a predefined key back as it is.
        *result = parent;
        return ERROR_SUCCESS;
    }
    std::size_t reached = 0;
    std::shared_ptr<Registry::Key> key = Walk(from.key, names, &reached);
    if (reached != names.size()) {
        return ERROR_FILE_NOT_FOUND;
    }
    DWORD granted = 0;
    status = GrantAccess(machine, from.hive, desired, &granted);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = machine.registry.OpenHandle(key, from.hive, granted);
    return ERROR_SUCCESS;
}

}  // namespace registry_calls
}  // namespace winsim

using namespace winsim::registry_calls;

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result)
{
    WINSIM_REGISTRY_API_ENTRY();
    (void)options;  // only REG_OPTION_OPEN_LINK, and there are no links here
    return OpenKeyBody(machine, key, NameOf(subKey), samDesired, result);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result,
                               LPDWORD disposition)
{
    WINSIM_REGISTRY_API_ENTRY();
    // Classes and security descriptors are not kept: nothing reads them back.
    (void)reserved;
    (void)className;
    (void)securityAttributes;
    if (!result || !subKey) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    // Links and backup semantics are not simulated.
    if (options & ~static_cast<DWORD>(REG_OPTION_VOLATILE)) {
        return ERROR_INVALID_PARAMETER;
    }
    const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
    OpenKey from;
    std::vector<std::u16string> names;
    LSTATUS status = ResolvePath(machine, key, subKey, &from, &names);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (names.empty() && from.predefined) {
        *result = key;
        if (disposition) {
            *disposition = REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    }
    std::size_t reached = 0;
    std::shared_ptr<winsim::Registry::Key> target = Walk(from.key, names, &reached);
    const bool creating = reached != names.size();
    // Everything is checked before the first key is made, so a refused call
    // leaves no partial path behind.
    if (creating) {
        if (!MayWrite(machine, from.hive)) {
            return ERROR_ACCESS_DENIED;
        }
        if (target->IsVolatile() && !isVolatile) {
            return ERROR_CHILD_MUST_BE_VOLATILE;
        }
    }
    DWORD granted = 0;
    status = GrantAccess(machine, from.hive, samDesired, &granted);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::uint64_t now = machine.clock.SystemTime();
    for (; reached < names.size(); ++reached) {
        target->Touch(now);
        target = target->AddSubkey(names[reached], isVolatile);
        target->Touch(now);
    }
    *result = machine.registry.OpenHandle(target, from.hive, granted);
    if (disposition) {
        *disposition = creating ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    WINSIM_REGISTRY_API_ENTRY();
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    return machine.registry.CloseHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    WINSIM_REGISTRY_API_ENTRY();
    if (!subKey) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey from;
    std::vector<std::u16string> names;
    LSTATUS status = ResolvePath(machine, key, subKey, &from, &names);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (names.empty()) {
        // The key of the handle itself: it needs the right to delete, and a
        // root is never deleted.
        if (from.predefined || !(from.access & DELETE)) {
            return ERROR_ACCESS_DENIED;
        }
    }
    std::size_t reached = 0;
    std::shared_ptr<winsim::Registry::Key> target = Walk(from.key, names, &reached);
    if (reached != names.size()) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!MayWrite(machine, from.hive) || !target->Subkeys().empty()) {
        return ERROR_ACCESS_DENIED;
    }
    std::shared_ptr<winsim::Registry::Key> parent = target->Parent();
    if (!parent) {
        return ERROR_ACCESS_DENIED;  // a root
    }
    parent->RemoveSubkey(target->Name());
    parent->Touch(machine.clock.SystemTime());
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                             LPWSTR className, LPDWORD classSize, PFILETIME lastWriteTime)
{
    WINSIM_REGISTRY_API_ENTRY();
    if (!name || !nameSize || reserved || (className && !classSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey from;
    LSTATUS status = Resolve(machine, key, KEY_ENUMERATE_SUB_KEYS, &from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const auto& subkeys = from.key->Subkeys();
    if (index >= subkeys.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const winsim::Registry::Key& subkey = *subkeys[index];
    status = DeliverName(subkey.Name(), name, nameSize);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (className) {
        if (*classSize == 0) {
            return ERROR_MORE_DATA;
        }
        className[0] = u'\0';
    }
    if (classSize) {
        *classSize = 0;
    }
    SetFileTime(subkey.LastWriteTime(), lastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR className, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                                PFILETIME lastWriteTime)
{
    WINSIM_REGISTRY_API_ENTRY();
    if (reserved || (className && !classSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey from;
    LSTATUS status = Resolve(machine, key, KEY_QUERY_VALUE, &from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const winsim::Registry::Key& info = *from.key;
    if (className) {
        if (*classSize == 0) {
            return ERROR_MORE_DATA;
        }
        className[0] = u'\0';
    }
    if (classSize) {
        *classSize = 0;
    }
    std::size_t longestSubkey = 0;
    for (const auto& subkey : info.Subkeys()) {
        longestSubkey = std::max(longestSubkey, subkey->Name().size());
    }
    std::size_t longestName = 0;
    std::size_t largestData = 0;
    for (const auto& value : info.Values()) {
        longestName = std::max(longestName, value.name.size());
        largestData = std::max(largestData, value.data.size());
    }
    if (subKeys) {
        *subKeys = static_cast<DWORD>(info.Subkeys().size());
    }
    if (maxSubKeyLength) {
        *maxSubKeyLength = static_cast<DWORD>(longestSubkey);
    }
    if (maxClassLength) {
        *maxClassLength = 0;
    }
    if (values) {
        *values = static_cast<DWORD>(info.Values().size());
    }
    if (maxValueNameLength) {
        *maxValueNameLength = static_cast<DWORD>(longestName);
    }
    if (maxValueLength) {
        *maxValueLength = static_cast<DWORD>(largestData);
    }
    if (securityDescriptorSize) {
        *securityDescriptorSize = 0;
    }
    SetFileTime(info.LastWriteTime(), lastWriteTime);
    return ERROR_SUCCESS;
}

}  // extern "C"

