#include "system/SystemFronts.h"

#include <cstring>

#include "base/TextBoundary.h"

namespace LCommon {
namespace System {

namespace {

bool g_wideFunctions = true;

// Short ASCII-range texts (module names) for the 8-bit functions.
bool ToAnsi(const char16_t* text, char* out, int size)
{
    if (!text) {
        return false;
    }
    return WideCharToMultiByte(CP_ACP, 0, ApiTextKeepEmpty(text), -1, out, size, nullptr, nullptr) != 0;
}

// Converts an 8-bit result of `length` characters into the caller's wide buffer.
DWORD FromAnsi(const char* text, DWORD length, char16_t* buffer, DWORD size)
{
    if (length == 0 || size == 0) {
        return length;
    }
    int converted = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), ApiBuffer(buffer),
                                        static_cast<int>(size - 1));
    if (converted <= 0) {
        return 0;
    }
    buffer[converted] = u'\0';
    return static_cast<DWORD>(converted);
}

// A directory query (the Windows or the system directory) through the wide
// function or its 8-bit twin. A failure, or a path the 8-bit buffer cannot
// hold, answers as the 8-bit function did.
template <class WideQuery, class AnsiQuery>
UINT DirectoryU(WideQuery wide, AnsiQuery ansi, char16_t* buffer, UINT size)
{
    if (g_wideFunctions) {
        return wide(ApiBuffer(buffer), size);
    }
    char narrow[MAX_PATH];
    UINT length = ansi(narrow, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return length;
    }
    return FromAnsi(narrow, length, buffer, size);
}

}  // namespace

void SetWideFunctionsAvailable(bool available)
{
    g_wideFunctions = available;
}

bool AreWideFunctionsAvailable()
{
    return g_wideFunctions;
}

BOOL GetVersionExU(OSVERSIONINFOW* info)
{
    if (g_wideFunctions) {
        return GetVersionExW(info);
    }
    OSVERSIONINFOA narrow;
    std::memset(&narrow, 0, sizeof(narrow));
    narrow.dwOSVersionInfoSize = sizeof(narrow);
    if (!GetVersionExA(&narrow)) {
        return FALSE;
    }
    info->dwMajorVersion = narrow.dwMajorVersion;
    info->dwMinorVersion = narrow.dwMinorVersion;
    info->dwBuildNumber = narrow.dwBuildNumber;
    info->dwPlatformId = narrow.dwPlatformId;
    FromAnsi(narrow.szCSDVersion, static_cast<DWORD>(std::strlen(narrow.szCSDVersion)),
             UnitBuffer(info->szCSDVersion), 128);
    return TRUE;
}

HMODULE GetModuleHandleU(const char16_t* moduleName)
{
    if (g_wideFunctions) {
        return GetModuleHandleW(ApiText(moduleName));
    }
    if (!moduleName || !*moduleName) {
        return GetModuleHandleA(nullptr);
    }
    char narrow[MAX_PATH];
    if (!ToAnsi(moduleName, narrow, sizeof(narrow))) {
        return nullptr;
    }
    return GetModuleHandleA(narrow);
}

DWORD GetModuleFileNameU(HMODULE module, char16_t* buffer, DWORD size)
{
    if (g_wideFunctions) {
        return GetModuleFileNameW(module, ApiBuffer(buffer), size);
    }
    char narrow[4 * MAX_PATH];
    DWORD length = GetModuleFileNameA(module, narrow, sizeof(narrow));
    if (length == 0) {
        return 0;
    }
    return FromAnsi(narrow, length, buffer, size);
}

UINT GetWindowsDirectoryU(char16_t* buffer, UINT size)
{
    return DirectoryU(GetWindowsDirectoryW, GetWindowsDirectoryA, buffer, size);
}

UINT GetSystemDirectoryU(char16_t* buffer, UINT size)
{
    return DirectoryU(GetSystemDirectoryW, GetSystemDirectoryA, buffer, size);
}

DWORD GetEnvironmentVariableU(const char16_t* name, char16_t* buffer, DWORD size)
{
    if (g_wideFunctions) {
        return GetEnvironmentVariableW(ApiText(name), ApiBuffer(buffer), size);
    }
    char narrowName[MAX_PATH];
    if (!ToAnsi(name, narrowName, sizeof(narrowName))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Room for the value in 8 bits; the answer is counted in characters of it.
    char narrow[32768];
    DWORD length = GetEnvironmentVariableA(narrowName, narrow, sizeof(narrow));
    if (length == 0 || length >= sizeof(narrow)) {
        return length;
    }
    if (length + 1 > size) {
        return length + 1;
    }
    return FromAnsi(narrow, length, buffer, size);
}

}  // namespace System
}  // namespace LCommon
