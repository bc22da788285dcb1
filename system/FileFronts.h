// Fronts for the file functions with text arguments: the wide function on
// the NT family. Without wide functions the first six convert their text to
// the ANSI code page and call the 8-bit function; the last three have no
// 8-bit form here and fail the check "0".
#pragma once

#include <windows.h>

namespace LCommon {
namespace System {

HANDLE CreateFileU(const char16_t* fileName, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                   DWORD flagsAndAttributes);
HANDLE CreateFileMappingU(HANDLE file, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          const char16_t* name);
// Only the attributes, sizes, times and name of the found entry are filled.
HANDLE FindFirstFileU(const char16_t* fileName, WIN32_FIND_DATAW* findData);
DWORD GetFileAttributesU(const char16_t* fileName);
BOOL SetFileAttributesU(const char16_t* fileName, DWORD attributes);
BOOL DeleteFileU(const char16_t* fileName);

DWORD GetFullPathNameU(const char16_t* fileName, DWORD bufferLength, char16_t* buffer);
DWORD QueryDosDeviceU(const char16_t* deviceName, char16_t* targetPath, DWORD max);
UINT GetDriveTypeU(const char16_t* rootPathName);

}  // namespace System
}  // namespace LCommon
