// Byte buffer with copy-on-write storage: the system's carrier of binary
// data, passed and returned by value. Copies share the block until one side
// writes; Lock hands out a writable pointer and keeps the block private until
// Unlock.
#pragma once

#include "base/LDynamicStorage.h"

class LBuffer {
public:
    typedef LDynamicStorage<unsigned char, 16, 256, 0> Storage;

    LBuffer();
    LBuffer(const void* data, unsigned int size);
    LBuffer(const LBuffer& buffer);
    // A move hands the block over as it is, locked or not.
    LBuffer(LBuffer&& buffer) noexcept;
    ~LBuffer();

    LBuffer& operator=(const LBuffer& buffer);
    LBuffer& operator=(LBuffer&& buffer) noexcept;

    void Assign(const LBuffer& buffer);
    // Old contents are never kept.
    void Assign(const void* data, unsigned int size);
    // Keeps the contents up to the smaller of old and new size; new bytes are
    // undefined.
    void SetSize(unsigned long long size);
    unsigned int Size() const;
    bool IsLocked() const;
    // For reading only: the block may be shared. Null when empty.
    const unsigned char* Data() const;
    // Writable pointer to a private block; null (and not locked) when empty.
    unsigned char* Lock();
    void Unlock();
    void Insert(unsigned int index, const void* data, unsigned int count);
    void Append(const void* data, unsigned int count);
    void Append(const LBuffer& buffer);

private:
    Storage* m_pDataStorage;
};
