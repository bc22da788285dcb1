// advapi32: the 8-bit forms of the registry functions. Names and string data
// pass through the ANSI page (Windows-1252); the registry itself keeps UTF-16.
#include <windows.h>

#include <string>
#include <vector>

#include <winsim/Registry.h>

#include "advapi32/RegistryCalls.h"
#include "text/Windows1252.h"

namespace {

std::u16string WideName(LPCSTR name)
{
    return name ? winsim::AnsiToUnits(name) : std::u16string();
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

using namespace winsim::registry_calls;

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result)
{
    WINSIM_REGISTRY_API_ENTRY();
    (void)options;
    return OpenKeyBody(machine, key, WideName(subKey), samDesired, result);
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize)
{
    WINSIM_REGISTRY_API_ENTRY();
    const winsim::Registry::Value* value = nullptr;
    LSTATUS status = QueryValueBody(machine, key, WideName(valueName), reserved, data, dataSize, &value);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!IsStringType(value->type)) {
        return DeliverStoredValue(*value, type, data, dataSize);
    }
    const std::string bytes = winsim::UnitsToAnsi(winsim::BytesToUnits(value->data));
    return DeliverValue(value->type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                        type, data, dataSize);
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize)
{
    WINSIM_REGISTRY_API_ENTRY();
    (void)reserved;
    if (!IsStringType(type) || !data) {
        return SetValueBody(machine, key, WideName(valueName), type, data, dataSize);
    }
    const std::u16string units = winsim::AnsiToUnits(std::string(reinterpret_cast<const char*>(data), dataSize));
    const std::vector<BYTE> bytes = winsim::UnitBytes(units, false);
    return SetValueBody(machine, key, WideName(valueName), type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // extern "C"
