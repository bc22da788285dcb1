#include "system/FileMapping.h"

#include <windows.h>

#include "base/Assert.h"
#include "system/FileFronts.h"

namespace LCommon {
namespace System {

namespace {

DWORD Protection(FileMapping::AccessType access)
{
    switch (access) {
    case FileMapping::Read:
        return PAGE_READONLY;
    case FileMapping::ReadWrite:
        return PAGE_READWRITE;
    case FileMapping::WriteCopy:
        return PAGE_WRITECOPY;
    case FileMapping::ExecuteRead:
        return PAGE_EXECUTE_READ;
    case FileMapping::ExecuteReadWrite:
        return PAGE_EXECUTE_READWRITE;
    default:
        L_UNREACHABLE();
    }
}

}  // namespace

File::AccessType FileMapping::ToFileAccess(AccessType access)
{
    switch (access) {
    case Read:
        return File::Read;
    case ReadWrite:
    case WriteCopy:
        return File::ReadWrite;
    case ExecuteRead:
        return File::ReadExecute;
    case ExecuteReadWrite:
        return File::ReadWriteExecute;
    default:
        L_UNREACHABLE();
    }
}

FileMapping::FileMapping(LPtrRef<File> file, AccessType access, unsigned long long size) : m_file(file)
{
    DWORD protection = Protection(access);
    HANDLE mapping = CreateFileMappingU(m_file->GetHandle()->Get(), protection, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size), nullptr);
    if (!mapping) {
        throw Exception(L_FUNCSIG, __LINE__, GetLastError());
    }
    m_handle = LPtrRef<Handle>(new Handle(mapping));
}

}  // namespace System
}  // namespace LCommon
