// Fronts for system functions with text arguments: the wide function on the
// NT family, the 8-bit one (with converted text) elsewhere.
#pragma once

#include <windows.h>

namespace LCommon {
namespace System {

// Set by library start-up: true exactly on the NT family.
void SetWideFunctionsAvailable(bool available);
bool AreWideFunctionsAvailable();

BOOL GetVersionExU(OSVERSIONINFOW* info);
HMODULE GetModuleHandleU(const char16_t* moduleName);
DWORD GetModuleFileNameU(HMODULE module, char16_t* buffer, DWORD size);
UINT GetWindowsDirectoryU(char16_t* buffer, UINT size);
UINT GetSystemDirectoryU(char16_t* buffer, UINT size);
DWORD GetEnvironmentVariableU(const char16_t* name, char16_t* buffer, DWORD size);

}  // namespace System
}  // namespace LCommon
