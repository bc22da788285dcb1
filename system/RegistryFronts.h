// Fronts for the registry functions with text arguments: the wide function on
// the NT family; elsewhere the 8-bit one with converted text for opening,
// reading and writing values, and a failed check "0" for the rest, which the
// 8-bit path never supported.
#pragma once

#include <windows.h>

namespace LCommon {
namespace System {

LONG RegOpenKeyExU(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegQueryValueExU(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExU(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegCreateKeyExU(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* className, DWORD options,
                     REGSAM access, SECURITY_ATTRIBUTES* securityAttributes, HKEY* result, DWORD* disposition);
LONG RegDeleteKeyU(HKEY key, const char16_t* subKey);
LONG RegEnumKeyExU(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD* reserved, char16_t* className,
                   DWORD* classSize, FILETIME* lastWriteTime);
LONG RegDeleteValueU(HKEY key, const char16_t* valueName);

}  // namespace System
}  // namespace LCommon
