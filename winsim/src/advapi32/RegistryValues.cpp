// advapi32: reading, writing, deleting and listing registry values.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "advapi32/RegistryCalls.h"

namespace winsim {
namespace registry_calls {

LSTATUS QueryValueBody(Machine& machine, HKEY handle, const std::u16string& name, LPDWORD reserved, LPBYTE data,
                       LPDWORD dataSize, const Registry::Value** value)
{
    if (!QueryArgumentsValid(reserved, data, dataSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey from;
    LSTATUS status = Resolve(machine, handle, KEY_QUERY_VALUE, &from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *value = from.key->FindValue(name);
    return *value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS SetValueBody(Machine& machine, HKEY handle, const std::u16string& name, DWORD type, const BYTE* data,
                     DWORD dataSize)
{
    if (!data && dataSize != 0) {
        return ERROR_NOACCESS;
    }
    if (name.size() > Registry::kMaxValueNameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey from;
    LSTATUS status = Resolve(machine, handle, KEY_SET_VALUE, &from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Stored exactly as given: Windows adds no terminator to strings.
    std::vector<BYTE> bytes(data, data + dataSize);
    from.key->SetValue(name, type, std::move(bytes));
    from.key->Touch(machine.clock.SystemTime());
    return ERROR_SUCCESS;
}

LSTATUS DeliverValue(DWORD valueType, const BYTE* bytes, DWORD size, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (type) {
        *type = valueType;
    }
    if (!dataSize) {
        return ERROR_SUCCESS;
    }
    const DWORD room = *dataSize;
    *dataSize = size;
    if (!data) {
        return ERROR_SUCCESS;
    }
    if (room < size) {
        return ERROR_MORE_DATA;
    }
    std::copy(bytes, bytes + size, data);
    return ERROR_SUCCESS;
}

LSTATUS DeliverStoredValue(const Registry::Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return DeliverValue(value.type, value.data.data(), static_cast<DWORD>(value.data.size()), type, data, dataSize);
}

}  // namespace registry_calls
}  // namespace winsim

using namespace winsim::registry_calls;

extern "C" {

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize)
{
    WINSIM_REGISTRY_API_ENTRY();
    const winsim::Registry::Value* value = nullptr;
    LSTATUS status = QueryValueBody(machine, key, NameOf(valueName), reserved, data, dataSize, &value);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return DeliverStoredValue(*value, type, data, dataSize);
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize)
{
    WINSIM_REGISTRY_API_ENTRY();
    (void)reserved;
    return SetValueBody(machine, key, NameOf(valueName), type, data, dataSize);
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    WINSIM_REGISTRY_API_ENTRY();
    OpenKey from;
    LSTATUS status = Resolve(machine, key, KEY_SET_VALUE, &from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!from.key->DeleteValue(NameOf(valueName))) {
        return ERROR_FILE_NOT_FOUND;
    }
    from.key->Touch(machine.clock.SystemTime());
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    WINSIM_REGISTRY_API_ENTRY();
    if (!valueName || !valueNameSize || reserved || (data && !dataSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey from;
    LSTATUS status = Resolve(machine, key, KEY_QUERY_VALUE, &from);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const auto& values = from.key->Values();
    if (index >= values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const winsim::Registry::Value& value = values[index];
    status = DeliverName(value.name, valueName, valueNameSize);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return DeliverStoredValue(value, type, data, dataSize);
}

}  // extern "C"
