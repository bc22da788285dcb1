// What the advapi32 registry functions share: handle resolution with the
// rights a call needs, the access rules of the machine's user, and the
// bodies that the W and A forms both run once their text is UTF-16.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <winsim/Registry.h>

#include "ApiEntry.h"

// First statement of a registry function: an injected fault is the
// function's result (registry functions return their error code).
#define WINSIM_REGISTRY_API_ENTRY() WINSIM_API_ENTRY(static_cast<LSTATUS>(machine.process.lastError))

namespace winsim {
namespace registry_calls {

struct OpenKey {
    std::shared_ptr<Registry::Key> key;
    RegistryHive hive;
    DWORD access;
    bool predefined;
};

// The key behind a handle, checked in Windows' order: an unknown handle is
// ERROR_INVALID_HANDLE, missing rights ERROR_ACCESS_DENIED, a key deleted
// meanwhile ERROR_KEY_DELETED.
LSTATUS Resolve(Machine& machine, HKEY handle, DWORD neededAccess, OpenKey* out);

// Generic rights and MAXIMUM_ALLOWED turned into key rights; the registry
// view bits are accepted and have no effect (no key is redirected here).
// ERROR_ACCESS_DENIED when the user may not have what is asked for.
LSTATUS GrantAccess(const Machine& machine, RegistryHive hive, REGSAM desired, DWORD* granted);

// Resolve (no rights needed) and the subkey path split into its names.
LSTATUS ResolvePath(Machine& machine, HKEY handle, const std::u16string& subKey, OpenKey* from,
                    std::vector<std::u16string>* names);

// Copies a key or value name with the enumeration rules: no room for the
// terminator is ERROR_MORE_DATA with the count left as the caller gave it.
LSTATUS DeliverName(const std::u16string& name, LPWSTR buffer, LPDWORD count);

// RegQueryValueEx's argument rule: no reserved pointer, and a size for data.
bool QueryArgumentsValid(LPDWORD reserved, LPBYTE data, LPDWORD dataSize);

// A standard user changes nothing under HKEY_LOCAL_MACHINE.
bool MayWrite(const Machine& machine, RegistryHive hive);

// The text of an optional name argument; null is the empty name.
std::u16string NameOf(LPCWSTR name);

// Bodies shared by the W and A forms.
LSTATUS OpenKeyBody(Machine& machine, HKEY parent, const std::u16string& subKey, REGSAM desired, PHKEY result);
// RegQueryValueEx's argument rule, then the value of that name.
LSTATUS QueryValueBody(Machine& machine, HKEY handle, const std::u16string& name, LPDWORD reserved, LPBYTE data,
                       LPDWORD dataSize, const Registry::Value** value);
LSTATUS SetValueBody(Machine& machine, HKEY handle, const std::u16string& name, DWORD type, const BYTE* data,
                     DWORD dataSize);
// Hands out `bytes` with the size rules of RegQueryValueEx: the size is
// always reported, a null buffer only asks for it, a short one is
// ERROR_MORE_DATA and is left as it was.
LSTATUS DeliverValue(DWORD valueType, const BYTE* bytes, DWORD size, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// The same for a value's type and bytes as the registry keeps them.
LSTATUS DeliverStoredValue(const Registry::Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize);

}  // namespace registry_calls
}  // namespace winsim
