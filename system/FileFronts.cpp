#include "system/FileFronts.h"

#include <cstring>
#include <string>

#include "base/Assert.h"
#include "base/TextBoundary.h"
#include "system/SystemFronts.h"

namespace LCommon {
namespace System {

namespace {

// The text in the ANSI code page; false (with ERROR_INVALID_NAME set) when
// it has no 8-bit form.
bool ToAnsi(const char16_t* text, std::string& out)
{
    out.clear();
    if (!text || !*text) {
        return true;
    }
    int size = WideCharToMultiByte(CP_ACP, 0, ApiTextKeepEmpty(text), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, ApiTextKeepEmpty(text), -1, &out[0], size, nullptr, &lossy) <= 0 || lossy) {
        // A name that only maps approximately would name another file.
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    out.resize(static_cast<std::size_t>(size - 1));
    return true;
}

// Empty text goes to the system as a null pointer.
const char* NarrowText(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// A function of one path (and more arguments after it): the wide one, or
// the 8-bit one with the path converted; a path without an 8-bit form
// answers `failure` (with ERROR_INVALID_NAME set).
template <class Result, class WideFunction, class NarrowFunction, class... Arguments>
Result WithPath(Result failure, const char16_t* path, WideFunction wide, NarrowFunction narrow,
                Arguments... arguments)
{
    if (AreWideFunctionsAvailable()) {
        return wide(ApiText(path), arguments...);
    }
    std::string text;
    if (!ToAnsi(path, text)) {
        return failure;
    }
    return narrow(NarrowText(text), arguments...);
}

}  // namespace

HANDLE CreateFileU(const char16_t* fileName, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                   DWORD flagsAndAttributes)
{
    if (AreWideFunctionsAvailable()) {
        return CreateFileW(ApiText(fileName), desiredAccess, shareMode, nullptr, creationDisposition,
                           flagsAndAttributes, nullptr);
    }
    std::string narrow;
    if (!ToAnsi(fileName, narrow)) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(NarrowText(narrow), desiredAccess, shareMode, nullptr,
                       creationDisposition, flagsAndAttributes, nullptr);
}

HANDLE CreateFileMappingU(HANDLE file, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          const char16_t* name)
{
    if (AreWideFunctionsAvailable()) {
        return CreateFileMappingW(file, nullptr, protect, maximumSizeHigh, maximumSizeLow, ApiText(name));
    }
    std::string narrow;
    if (!ToAnsi(name, narrow)) {
        return nullptr;
    }
    return CreateFileMappingA(file, nullptr, protect, maximumSizeHigh, maximumSizeLow,
                              NarrowText(narrow));
}

HANDLE FindFirstFileU(const char16_t* fileName, WIN32_FIND_DATAW* findData)
{
    if (AreWideFunctionsAvailable()) {
        return FindFirstFileW(ApiText(fileName), findData);
    }
    std::string narrow;
    if (!ToAnsi(fileName, narrow)) {
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAA narrowData;
    std::memset(&narrowData, 0, sizeof(narrowData));
    HANDLE search = FindFirstFileA(NarrowText(narrow), &narrowData);
    if (search == INVALID_HANDLE_VALUE) {
        return search;
    }
    std::memset(findData, 0, sizeof(*findData));
    findData->dwFileAttributes = narrowData.dwFileAttributes;
    findData->ftCreationTime = narrowData.ftCreationTime;
    findData->ftLastAccessTime = narrowData.ftLastAccessTime;
    findData->ftLastWriteTime = narrowData.ftLastWriteTime;
    findData->nFileSizeHigh = narrowData.nFileSizeHigh;
    findData->nFileSizeLow = narrowData.nFileSizeLow;
    MultiByteToWideChar(CP_ACP, 0, narrowData.cFileName, -1, findData->cFileName, MAX_PATH);
    findData->cFileName[MAX_PATH - 1] = 0;
    return search;
}

DWORD GetFileAttributesU(const char16_t* fileName)
{
    return WithPath<DWORD>(INVALID_FILE_ATTRIBUTES, fileName, GetFileAttributesW, GetFileAttributesA);
}

BOOL SetFileAttributesU(const char16_t* fileName, DWORD attributes)
{
    return WithPath<BOOL>(FALSE, fileName, SetFileAttributesW, SetFileAttributesA, attributes);
}

BOOL DeleteFileU(const char16_t* fileName)
{
    return WithPath<BOOL>(FALSE, fileName, DeleteFileW, DeleteFileA);
}

DWORD GetFullPathNameU(const char16_t* fileName, DWORD bufferLength, char16_t* buffer)
{
    L_CHECK_TEXT(AreWideFunctionsAvailable(), "0");
    return GetFullPathNameW(ApiText(fileName), bufferLength, ApiBuffer(buffer), nullptr);
}

DWORD QueryDosDeviceU(const char16_t* deviceName, char16_t* targetPath, DWORD max)
{
    L_CHECK_TEXT(AreWideFunctionsAvailable(), "0");
    return QueryDosDeviceW(ApiText(deviceName), ApiBuffer(targetPath), max);
}

UINT GetDriveTypeU(const char16_t* rootPathName)
{
    L_CHECK_TEXT(AreWideFunctionsAvailable(), "0");
    return GetDriveTypeW(ApiText(rootPathName));
}

}  // namespace System
}  // namespace LCommon
