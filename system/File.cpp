#include "system/File.h"

#include <windows.h>

#include <cstring>

#include "base/Assert.h"
#include "base/TextBoundary.h"
#include "system/FileFronts.h"
#include "system/LateBound.h"

namespace LCommon {
namespace System {

namespace {

DWORD DesiredAccess(unsigned int access)
{
    switch (access) {
    case File::Read:
        return GENERIC_READ;
    case File::ReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    case File::ReadExecute:
        return GENERIC_READ | GENERIC_EXECUTE;
    case File::ReadWriteExecute:
        return GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;
    default:
        L_UNREACHABLE();
    }
}

FILETIME ToFileTime(unsigned long long time)
{
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(time);
    result.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return result;
}

}  // namespace

void File::Raise(const char* signature, int line, unsigned int error, unsigned int kinds)
{
    if (kinds & KindNotFound) {
        if (error == ERROR_FILE_NOT_FOUND) {
            throw FileNotFoundException(signature, line, error);
        }
        if (error == ERROR_PATH_NOT_FOUND) {
            throw PathNotFoundException(signature, line, error);
        }
    }
    if ((kinds & KindAccessDenied) && error == ERROR_ACCESS_DENIED) {
        throw AccessDeniedException(signature, line, error);
    }
    if ((kinds & KindSharing) && error == ERROR_SHARING_VIOLATION) {
        throw SharingViolationException(signature, line, error);
    }
    if ((kinds & KindInvalidName) && error == ERROR_INVALID_NAME) {
        throw InvalidFileNameException(signature, line, error);
    }
    if ((kinds & KindMoreData) && error == ERROR_MORE_DATA) {
        throw MoreDataException(signature, line, error);
    }
    throw Exception(signature, line, error);
}

File::File(LUnicodeString path, unsigned int access, unsigned int share, unsigned int flagsAndAttributes,
           unsigned int creationDisposition)
{
    DWORD desired = DesiredAccess(access);
    HANDLE handle = CreateFileU(path.Data(), desired, share, creationDisposition, flagsAndAttributes);
    if (handle == INVALID_HANDLE_VALUE) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindNotFound | KindAccessDenied | KindSharing | KindInvalidName);
    }
    m_handle = LPtrRef<Handle>(new Handle(handle));
}

unsigned int File::TypicalShare(unsigned int access)
{
    switch (access) {
    case Read:
    case ReadExecute:
        return FILE_SHARE_READ;
    case ReadWrite:
    case ReadWriteExecute:
        return 0;
    default:
        L_UNREACHABLE();
    }
}

unsigned long long File::GetSize()
{
    DWORD high = 0;
    // A low word of 0xFFFFFFFF is a failure only with an error set, so no
    // earlier error may linger.
    SetLastError(ERROR_SUCCESS);
    DWORD low = GetFileSize(m_handle->Get(), &high);
    if (low == INVALID_FILE_SIZE) {
        DWORD error = GetLastError();
        if (error != ERROR_SUCCESS) {
            throw Exception(L_FUNCSIG, __LINE__, error);
        }
    }
    return (static_cast<unsigned long long>(high) << 32) | low;
}

unsigned int File::Write(const void* data, unsigned int count)
{
    DWORD written = 0;
    if (!WriteFile(m_handle->Get(), data, count, &written, nullptr)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindAccessDenied);
    }
    return written;
}

unsigned int File::Write(LBuffer data)
{
    return Write(data.Data(), data.Size());
}

void File::SetTime(unsigned long long creation, unsigned long long lastAccess, unsigned long long lastWrite)
{
    FILETIME creationTime = ToFileTime(creation);
    FILETIME lastAccessTime = ToFileTime(lastAccess);
    FILETIME lastWriteTime = ToFileTime(lastWrite);
    if (!SetFileTime(m_handle->Get(), &creationTime, &lastAccessTime, &lastWriteTime)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindNotFound | KindAccessDenied);
    }
}

LBuffer File::Control(unsigned int code, LBuffer input, unsigned int outputSize, unsigned int grow)
{
    LBuffer output;
    unsigned int size = outputSize;
    for (;;) {
        output.SetSize(size);
        unsigned char* out = size != 0 ? output.Lock() : nullptr;
        void* in = input.Size() != 0 ? const_cast<unsigned char*>(input.Data()) : nullptr;
        DWORD returned = 0;
        BOOL done = DeviceIoControl(m_handle->Get(), code, in, input.Size(), out, size, &returned, nullptr);
        DWORD error = done ? ERROR_SUCCESS : GetLastError();
        if (out) {
            output.Unlock();
        }
        if (done) {
            output.SetSize(returned);
            return output;
        }
        // Doubling stops where the size would wrap: no device reply is that large.
        if (grow != 0 && error == ERROR_MORE_DATA && size <= 0x7FFFFFFFu) {
            size = size == 0 ? 64 : size * 2;
            continue;
        }
        Raise(L_FUNCSIG, __LINE__, error, KindAccessDenied | KindMoreData);
    }
}

void File::Control(unsigned int code, LBuffer input)
{
    Control(code, input, 0, 0);
}

unsigned int File::IsExist(LUnicodeString path)
{
    WIN32_FIND_DATAW data;
    std::memset(&data, 0, sizeof(data));
    HANDLE search = FindFirstFileU(path.Data(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
            return 0;
        }
        Raise(L_FUNCSIG, __LINE__, error, KindAccessDenied);
    }
    FindClose(search);
    return 1;
}

unsigned int File::GetAttributes(LUnicodeString path)
{
    DWORD attributes = GetFileAttributesU(path.Data());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindNotFound | KindAccessDenied);
    }
    return attributes;
}

void File::SetAttributes(LUnicodeString path, unsigned int attributes)
{
    if (!SetFileAttributesU(path.Data(), attributes)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindNotFound | KindAccessDenied);
    }
}

void File::Delete(LUnicodeString path)
{
    if (!DeleteFileU(path.Data())) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindNotFound | KindAccessDenied | KindSharing);
    }
}

void File::MoveAfterReboot(LUnicodeString from, LUnicodeString to)
{
    if (!LateBound::MoveFileExW(ApiText(from.Data()), ApiText(to.Data()), MOVEFILE_DELAY_UNTIL_REBOOT)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindAccessDenied);
    }
}

void File::ReplaceAfterReboot(LUnicodeString from, LUnicodeString to)
{
    if (!LateBound::MoveFileExW(ApiText(from.Data()), ApiText(to.Data()),
                                MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindAccessDenied);
    }
}

void File::Move(LUnicodeString from, LUnicodeString to)
{
    if (!LateBound::MoveFileExW(ApiText(from.Data()), ApiText(to.Data()), 0)) {
        Raise(L_FUNCSIG, __LINE__, GetLastError(), KindNotFound | KindAccessDenied | KindSharing);
    }
}

}  // namespace System
}  // namespace LCommon
