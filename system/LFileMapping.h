// A whole file mapped into memory by name, for reading or writing: the
// installer reads the payload appended to its own image through it.
#pragma once

#include <windows.h>

#include "base/LBaseException.h"
#include "base/LObject.h"
#include "base/LUnicodeString.h"

class LFileMapping : public LObject {
public:
    // Carries only where it was raised.
    L_EXCEPTION_CLASS(Exception, LBaseException);

    // Read an existing file; read and write an existing or new file; create
    // the file with the given size.
    enum AccessType { Read = 0, ReadWrite = 1, Create = 2 };

    LFileMapping(LUnicodeString path, AccessType access, unsigned int size);
    ~LFileMapping() override;
    LFileMapping(const LFileMapping&) = delete;
    LFileMapping& operator=(const LFileMapping&) = delete;

    void* GetBase() const { return m_base; }
    unsigned int GetSize() const { return m_size; }

private:
    void CloseHandles();

    HANDLE m_file;
    HANDLE m_mapping;
    unsigned int m_size;
    void* m_base;
};
