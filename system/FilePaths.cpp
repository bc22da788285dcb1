// File's operations on path names: the canonical form, full paths, volumes,
// drive types and the devices behind drive letters.
#include "system/File.h"

#include <windows.h>

#include <vector>

#include "base/Assert.h"
#include "base/TextBoundary.h"
#include "system/FileFronts.h"
#include "system/LateBound.h"

namespace LCommon {
namespace System {

namespace {

bool IsSeparator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

bool StartsWith(const LUnicodeString& text, const char16_t* prefix, bool caseSensitive = true)
{
    LUnicodeString start(prefix);
    if (text.Length() < start.Length()) {
        return false;
    }
    LUnicodeString head = text.Mid(0, start.Length());
    return caseSensitive ? head == start : head.EqualsNoCase(start);
}

LUnicodeString Replaced(const LUnicodeString& text, unsigned int prefixLength, const char16_t* replacement)
{
    LUnicodeString result(replacement);
    result.Append(text.Mid(prefixLength));
    return result;
}

// A chain of substituted drives longer than this is a loop of definitions.
const unsigned int kMaxSubstDepth = 26;

}  // namespace

LUnicodeString File::NormalizePath(LUnicodeString path)
{
    LUnicodeString result;
    for (unsigned int i = 0; i < path.Length(); ++i) {
        char16_t unit = path[i] == u'/' ? u'\\' : path[i];
        // Doubled separators collapse, except the pair that starts a UNC path.
        if (unit == u'\\' && result.Length() > 0 && result.Length() != 1 && result[result.Length() - 1] == u'\\') {
            continue;
        }
        result.Append(unit);
    }
    while (result.Length() > 0 && result[result.Length() - 1] == u'\\') {
        result.Remove(result.Length() - 1);
    }
    if (StartsWith(result, u"\\??\\")) {
        result = Replaced(result, 4, u"\\\\.\\");
    }
    if (StartsWith(result, u"\\\\?\\")) {
        result = Replaced(result, 4, u"\\\\.\\");
    }
    if (StartsWith(result, u"\\\\.\\UNC\\", false)) {
        result = Replaced(result, 8, u"\\\\");
    }
    if (result.Length() >= 6 && StartsWith(result, u"\\\\.\\") && result[5] == u':') {
        result.Remove(0, 4);
    }
    return result;
}

bool File::IsUncPath(LUnicodeString path)
{
    LUnicodeString normalized = NormalizePath(path);
    return normalized.Length() > 2 && normalized[0] == u'\\' && normalized[1] == u'\\';
}

void File::SplitDrive(LUnicodeString path, LUnicodeString& drive, LUnicodeString& rest)
{
    if (path.Length() >= 2 && path[1] == u':') {
        drive = path.Mid(0, 2);
        rest = StripLeadingSeparators(path.Mid(2));
        return;
    }
    drive = LUnicodeString();
    rest = path;
}

LUnicodeString File::StripLeadingSeparators(LUnicodeString path)
{
    unsigned int count = 0;
    while (count < path.Length() && IsSeparator(path[count])) {
        ++count;
    }
    return path.Mid(count);
}

LUnicodeString File::IncludeTrailingSeparator(LUnicodeString path)
{
    unsigned int length = path.Length();
    while (length > 0 && IsSeparator(path[length - 1])) {
        --length;
    }
    LUnicodeString result = path.Mid(0, length);
    result.Append(u'\\');
    return result;
}

LUnicodeString File::GetFullPath(LUnicodeString path)
{
    std::vector<char16_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetFullPathNameU(path.Data(), static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) {
            throw Exception(L_FUNCSIG, __LINE__, GetLastError());
        }
        if (length < buffer.size()) {
            return NormalizePath(LUnicodeString(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

LUnicodeString File::GetVolumePath_New(LUnicodeString path)
{
    std::vector<char16_t> buffer(32);
    for (;;) {
        if (LateBound::GetVolumePathNameW(ApiText(path.Data()), ApiBuffer(buffer.data()), static_cast<DWORD>(buffer.size()))) {
            return NormalizePath(LUnicodeString(buffer.data()));
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILENAME_EXCED_RANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == ERROR_CALL_NOT_IMPLEMENTED) {
            throw NotSupportedException(L_FUNCSIG, __LINE__, error);
        }
        throw Exception(L_FUNCSIG, __LINE__, error);
    }
}

LUnicodeString File::GetVolumePath_Legacy(LUnicodeString path)
{
    LUnicodeString full = GetFullPath(path);
    LUnicodeString drive;
    LUnicodeString rest;
    SplitDrive(full, drive, rest);
    if (drive.Length() > 0) {
        return drive;
    }
    if (!IsUncPath(full)) {
        throw InvalidPathNameException(L_FUNCSIG, __LINE__, ERROR_INVALID_NAME);
    }
    std::vector<LUnicodeString> parts;
    unsigned int start = 0;
    for (unsigned int i = 0; i <= full.Length(); ++i) {
        if (i == full.Length() || IsSeparator(full[i])) {
            if (i > start) {
                parts.push_back(full.Mid(start, i - start));
            }
            start = i + 1;
        }
    }
    if (parts.size() < 2) {
        throw InvalidPathNameException(L_FUNCSIG, __LINE__, ERROR_INVALID_NAME);
    }
    LUnicodeString result(u"\\\\");
    result.Append(parts[0]);
    result.Append(u'\\');
    result.Append(parts[1]);
    return result;
}

LUnicodeString File::GetVolumePath(LUnicodeString path)
{
    try {
        return GetVolumePath_New(path);
    } catch (const NotSupportedException&) {
        return GetVolumePath_Legacy(path);
    }
}

File::VolumeType File::GetVolumeType(LUnicodeString path)
{
    UINT type = GetDriveTypeU(IncludeTrailingSeparator(path).Data());
    if (type == DRIVE_NO_ROOT_DIR) {
        throw InvalidPathNameException(L_FUNCSIG, __LINE__, ERROR_INVALID_NAME);
    }
    return static_cast<VolumeType>(type);
}

LUnicodeString File::GetDeviceMapping(LUnicodeString device)
{
    LUnicodeString name = device.Length() >= 2 && device[1] == u':' ? device.Mid(0, 2) : device;
    std::vector<char16_t> buffer(MAX_PATH);
    for (;;) {
        if (QueryDosDeviceU(name.Data(), buffer.data(), static_cast<DWORD>(buffer.size())) != 0) {
            // The first of the targets, which end with a zero each.
            return LUnicodeString(buffer.data());
        }
        DWORD error = GetLastError();
        if (error == ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        Raise(L_FUNCSIG, __LINE__, error, KindAccessDenied);
    }
}

LUnicodeString File::ResolveSubstDriveInFullPath(LUnicodeString path)
{
    return ResolveSubstDrive(path, 0);
}

LUnicodeString File::ResolveSubstDrive(LUnicodeString path, unsigned int depth)
{
    LUnicodeString normalized = NormalizePath(path);
    if (IsUncPath(normalized)) {
        return normalized;
    }
    LUnicodeString drive;
    LUnicodeString rest;
    SplitDrive(normalized, drive, rest);
    if (drive.Length() == 0) {
        return normalized;
    }
    LUnicodeString mapping = GetDeviceMapping(drive);
    if (mapping.Length() < 2 || depth >= kMaxSubstDepth) {
        throw InvalidPathNameException(L_FUNCSIG, __LINE__, ERROR_INVALID_NAME);
    }
    if (!StartsWith(mapping, u"\\??\\")) {
        return normalized;
    }
    // The mapping is an NT path: \??\C:\dir, or \??\UNC\server\share for a
    // drive substituted onto a share; normalised, both are Win32 paths.
    LUnicodeString resolved = ResolveSubstDrive(mapping, depth + 1);
    if (rest.Length() > 0) {
        resolved.Append(u'\\');
        resolved.Append(rest);
    }
    return resolved;
}

}  // namespace System
}  // namespace LCommon
