// 8-bit text in the system's ANSI code page. Holds a pointer to the first
// character of a copy-on-write block whose header lies just before it; a
// null pointer is the empty string.
#pragma once

#include "base/LDynamicStorage.h"

class LUnicodeString;

class LString {
public:
    typedef LDynamicStorage<char, 16, 256, 0> Storage;

    LString();
    LString(const char* text);
    LString(const char* text, unsigned int count);
    explicit LString(const LUnicodeString& text);
    LString(const LString& text);
    LString(LString&& text) noexcept;
    ~LString();

    LString& operator=(const LString& text);
    LString& operator=(LString&& text) noexcept;

    void Assign(const char* text);
    void Assign(const char* text, unsigned int count);
    // Through the system ANSI code page.
    void Assign(const LUnicodeString& text);

    unsigned int Length() const;
    // Zero-terminated characters for reading; null when empty.
    const char* Data() const { return m_string; }
    // Writable characters; the block must not be shared. Null when empty.
    char* str();
    // Makes the block private first.
    char& operator[](int index);

private:
    Storage* Block() const;
    void Replace(Storage* block);

    char* m_string;
};
