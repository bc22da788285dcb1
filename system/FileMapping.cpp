#include "system/FileMapping.h"

#include <windows.h>

#include "base/EnumTable.h"
#include "system/FileFronts.h"

namespace LCommon {
namespace System {

namespace {

// By AccessType: the page protection of the mapping, and the access the
// file needs for it.
const DWORD kProtection[] = {PAGE_READONLY, PAGE_READWRITE, PAGE_WRITECOPY, PAGE_EXECUTE_READ,
                             PAGE_EXECUTE_READWRITE};
const File::AccessType kFileAccess[] = {File::Read, File::ReadWrite, File::ReadWrite, File::ReadExecute,
                                        File::ReadWriteExecute};

}  // namespace

File::AccessType FileMapping::ToFileAccess(AccessType access)
{
    return EnumTableEntry(kFileAccess, access);
}

FileMapping::FileMapping(LPtrRef<File> file, AccessType access, unsigned long long size) : m_file(file)
{
    DWORD protection = EnumTableEntry(kProtection, access);
    HANDLE mapping = CreateFileMappingU(m_file->GetHandle()->Get(), protection, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size), nullptr);
    if (!mapping) {
        throw Exception(L_FUNCSIG, __LINE__, GetLastError());
    }
    m_handle = LPtrRef<Handle>(new Handle(mapping));
}

}  // namespace System
}  // namespace LCommon
