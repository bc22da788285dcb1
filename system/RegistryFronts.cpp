#include "system/RegistryFronts.h"

#include "base/Assert.h"
#include "base/LBuffer.h"
#include "base/LString.h"
#include "base/LUnicodeString.h"
#include "base/TextBoundary.h"
#include "system/SystemFronts.h"

namespace LCommon {
namespace System {

namespace {

// A name for the 8-bit functions; null stays null.
LString Narrow(const char16_t* text)
{
    return LString(LUnicodeString(text));
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The 8-bit form of string data: the units of `size` bytes (an odd last byte
// is no unit), converted, with exactly one terminating byte at the end.
LONG NarrowStringData(const BYTE* data, DWORD size, LBuffer* narrow)
{
    const int units = static_cast<int>(size / 2);
    const char16_t* text = reinterpret_cast<const char16_t*>(data);
    int bytes = 0;
    if (units != 0) {
        bytes = WideCharToMultiByte(CP_ACP, 0, ApiTextKeepEmpty(text), units, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) {
            return static_cast<LONG>(GetLastError());
        }
    }
    narrow->SetSize(static_cast<unsigned int>(bytes) + 1);
    char* out = reinterpret_cast<char*>(narrow->Lock());
    if (units != 0) {
        WideCharToMultiByte(CP_ACP, 0, ApiTextKeepEmpty(text), units, out, bytes, nullptr, nullptr);
    }
    out[bytes] = 0;
    narrow->Unlock();
    if (bytes != 0 && out[bytes - 1] == 0) {
        narrow->SetSize(static_cast<unsigned int>(bytes));
    }
    return ERROR_SUCCESS;
}

// String data read through the 8-bit function, widened into the caller's
// buffer with RegQueryValueEx's size rules.
LONG QueryStringValueA(HKEY key, const char* name, DWORD narrowSize, BYTE* data, DWORD* dataSize)
{
    LBuffer narrow;
    narrow.SetSize(narrowSize);
    DWORD size = narrowSize;
    LONG status = RegQueryValueExA(key, name, nullptr, nullptr, narrow.Lock(), &size);
    narrow.Unlock();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    int units = 0;
    LBuffer wide;
    if (size != 0) {
        const char* text = reinterpret_cast<const char*>(narrow.Data());
        units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), nullptr, 0);
        if (units <= 0) {
            return static_cast<LONG>(GetLastError());
        }
        wide.SetSize(static_cast<unsigned int>(units) * 2);
        char16_t* target = reinterpret_cast<char16_t*>(wide.Lock());
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), ApiBuffer(target), units);
        wide.Unlock();
    }
    const DWORD needed = static_cast<DWORD>(units) * 2;
    const DWORD room = *dataSize;
    *dataSize = needed;
    if (room < needed) {
        return ERROR_MORE_DATA;
    }
    for (DWORD i = 0; i < needed; ++i) {
        data[i] = wide.Data()[i];
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExU(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (AreWideFunctionsAvailable()) {
        return RegOpenKeyExW(key, ApiText(subKey), options, access, result);
    }
    return RegOpenKeyExA(key, Narrow(subKey).Data(), options, access, result);
}

LONG RegQueryValueExU(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize)
{
    if (AreWideFunctionsAvailable()) {
        return RegQueryValueExW(key, ApiText(valueName), reserved, type, data, dataSize);
    }
    const LString name = Narrow(valueName);
    // The type decides how the data travels; ask for it first.
    DWORD valueType = 0;
    DWORD narrowSize = 0;
    LONG status = RegQueryValueExA(key, name.Data(), reserved, &valueType, nullptr, &narrowSize);
    if (status != ERROR_SUCCESS || !IsStringType(valueType)) {
        return status != ERROR_SUCCESS ? status : RegQueryValueExA(key, name.Data(), reserved, type, data, dataSize);
    }
    if (type) {
        *type = valueType;
    }
    if (!dataSize) {
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    }
    if (!data) {
        // Each 8-bit character becomes at most one UTF-16 unit.
        *dataSize = narrowSize * 2;
        return ERROR_SUCCESS;
    }
    return QueryStringValueA(key, name.Data(), narrowSize, data, dataSize);
}

LONG RegSetValueExU(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize)
{
    if (AreWideFunctionsAvailable()) {
        return RegSetValueExW(key, ApiText(valueName), reserved, type, data, dataSize);
    }
    const LString name = Narrow(valueName);
    if (!IsStringType(type) || !data) {
        return RegSetValueExA(key, name.Data(), reserved, type, data, dataSize);
    }
    LBuffer narrow;
    LONG status = NarrowStringData(data, dataSize, &narrow);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return RegSetValueExA(key, name.Data(), reserved, type, narrow.Data(), narrow.Size());
}

LONG RegCreateKeyExU(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* className, DWORD options,
                     REGSAM access, SECURITY_ATTRIBUTES* securityAttributes, HKEY* result, DWORD* disposition)
{
    if (!AreWideFunctionsAvailable()) {
        RaiseAssertion(L_FUNCSIG, __LINE__, "0");
    }
    return RegCreateKeyExW(key, ApiText(subKey), reserved, ApiBuffer(className), options, access,
                           securityAttributes, result, disposition);
}

LONG RegDeleteKeyU(HKEY key, const char16_t* subKey)
{
    if (!AreWideFunctionsAvailable()) {
        RaiseAssertion(L_FUNCSIG, __LINE__, "0");
    }
    return RegDeleteKeyW(key, ApiText(subKey));
}

LONG RegEnumKeyExU(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD* reserved, char16_t* className,
                   DWORD* classSize, FILETIME* lastWriteTime)
{
    if (!AreWideFunctionsAvailable()) {
        RaiseAssertion(L_FUNCSIG, __LINE__, "0");
    }
    return RegEnumKeyExW(key, index, ApiBuffer(name), nameSize, reserved, ApiBuffer(className), classSize,
                         lastWriteTime);
}

LONG RegDeleteValueU(HKEY key, const char16_t* valueName)
{
    if (!AreWideFunctionsAvailable()) {
        RaiseAssertion(L_FUNCSIG, __LINE__, "0");
    }
    return RegDeleteValueW(key, ApiText(valueName));
}

}  // namespace System
}  // namespace LCommon
