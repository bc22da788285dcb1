#include "system/FileMappingView.h"

#include <windows.h>

#include "base/Assert.h"

namespace LCommon {
namespace System {

namespace {

DWORD DesiredAccess(FileMappingView::AccessType access)
{
    switch (access) {
    case FileMappingView::Read:
        return FILE_MAP_READ;
    case FileMappingView::Write:
        return FILE_MAP_WRITE;
    case FileMappingView::Copy:
        return FILE_MAP_COPY;
    case FileMappingView::ExecuteRead:
    case FileMappingView::ExecuteReadWrite:
        return FILE_MAP_EXECUTE;
    default:
        L_UNREACHABLE();
    }
}

}  // namespace

FileMapping::AccessType FileMappingView::ToMappingAccess(AccessType access)
{
    switch (access) {
    case Read:
        return FileMapping::Read;
    case Write:
        return FileMapping::ReadWrite;
    case Copy:
        return FileMapping::WriteCopy;
    case ExecuteRead:
        return FileMapping::ExecuteRead;
    case ExecuteReadWrite:
        return FileMapping::ExecuteReadWrite;
    default:
        L_UNREACHABLE();
    }
}

FileMappingView::FileMappingView(LPtrRef<FileMapping> mapping, AccessType access, unsigned long long offset,
                                 unsigned int size)
    : m_mapping(mapping), m_base(nullptr)
{
    DWORD desired = DesiredAccess(access);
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
