// A mapping object over an open File; it keeps the file open.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/SystemErrorException.h"
#include "system/File.h"
#include "system/Handle.h"

namespace LCommon {
namespace System {

class FileMapping : public LRefObject {
public:
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);

    // Page protection: read-only, read-write, write-copy, execute-read,
    // execute-read-write.
    enum AccessType { Read = 0, ReadWrite = 1, WriteCopy = 2, ExecuteRead = 3, ExecuteReadWrite = 4 };

    // A size of 0 maps the whole file.
    FileMapping(LPtrRef<File> file, AccessType access, unsigned long long size);

    // The File access a mapping of this kind needs.
    static File::AccessType ToFileAccess(AccessType access);

    LPtrRef<Handle> GetHandle() const { return m_handle; }
    LPtrRef<File> GetFile() const { return m_file; }

private:
    LPtrRef<File> m_file;
    LPtrRef<Handle> m_handle;
};

}  // namespace System
}  // namespace LCommon
