// A 16-byte Windows GUID with copy-on-write storage and its registry text
// form.
#pragma once

#include <windows.h>

#include "base/LDynamicStorage.h"
#include "base/LUnicodeString.h"

namespace LCommon {

class Guid {
public:
    typedef LDynamicStorage<unsigned char, 16, 16, 0> Storage;

    // The nil GUID.
    Guid();
    // The 16 bytes of a GUID as it lies in memory.
    explicit Guid(const void* bytes);
    explicit Guid(const GUID& guid);
    Guid(const Guid& guid);
    Guid(Guid&& guid) noexcept;
    ~Guid();

    Guid& operator=(const Guid& guid);
    Guid& operator=(Guid&& guid) noexcept;

    bool IsLocked() const;
    GUID Data() const;
    // Writable GUID for a function that fills one in; private until Unlock.
    GUID* Lock();
    void Unlock();

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    LUnicodeString ToString() const;

private:
    Storage* m_pStorage;
};

}  // namespace LCommon
