#include "system/FileMappingView.h"

#include <windows.h>

#include "base/Assert.h"
#include "base/EnumTable.h"

namespace LCommon {
namespace System {

namespace {

// By AccessType: the desired access of the view, and the mapping it needs.
const DWORD kDesiredAccess[] = {FILE_MAP_READ, FILE_MAP_WRITE, FILE_MAP_COPY, FILE_MAP_EXECUTE, FILE_MAP_EXECUTE};
const FileMapping::AccessType kMappingAccess[] = {FileMapping::Read, FileMapping::ReadWrite, FileMapping::WriteCopy,
                                                  FileMapping::ExecuteRead, FileMapping::ExecuteReadWrite};

}  // namespace

FileMapping::AccessType FileMappingView::ToMappingAccess(AccessType access)
{
    return EnumTableEntry(kMappingAccess, access);
}

FileMappingView::FileMappingView(LPtrRef<FileMapping> mapping, AccessType access, unsigned long long offset,
                                 unsigned int size)
    : m_mapping(mapping), m_base(nullptr)
{
    DWORD desired = EnumTableEntry(kDesiredAccess, access);
    m_base = MapViewOfFile(m_mapping->GetHandle()->Get(), desired, static_cast<DWORD>(offset >> 32),
                           static_cast<DWORD>(offset), size);
    if (!m_base) {
        throw Exception(L_FUNCSIG, __LINE__, GetLastError());
    }
}

FileMappingView::~FileMappingView()
{
    L_CHECK(m_base != 0);
    UnmapViewOfFile(m_base);
}

}  // namespace System
}  // namespace LCommon
