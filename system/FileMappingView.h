// A view of a FileMapping; it keeps the mapping (and so the file) alive.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/SystemErrorException.h"
#include "system/FileMapping.h"

namespace LCommon {
namespace System {

class FileMappingView : public LRefObject {
public:
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);

    // Numbered as FileMapping::AccessType: read, write, copy, and execute
    // for the two executable kinds.
    enum AccessType { Read = 0, Write = 1, Copy = 2, ExecuteRead = 3, ExecuteReadWrite = 4 };

    // A size of 0 maps to the end of the mapping.
    FileMappingView(LPtrRef<FileMapping> mapping, AccessType access, unsigned long long offset, unsigned int size);
    ~FileMappingView() override;

    // The mapping kind a view of this kind needs.
    static FileMapping::AccessType ToMappingAccess(AccessType access);

    void* GetBase() const { return m_base; }

private:
    LPtrRef<FileMapping> m_mapping;
    void* m_base;
};

}  // namespace System
}  // namespace LCommon
