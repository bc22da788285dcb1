// UTF-16 text: the type of every name, path and message. The units live in a
// copy-on-write LBuffer followed by one zero unit, so copies are cheap and
// writes never reach another copy.
#pragma once

#include <cstdarg>

#include "base/LBaseException.h"
#include "base/LBuffer.h"

class LString;

class LUnicodeString {
public:
    // Formatting failed; carries no code, signature or line.
    class Exception : public LBaseException {
    public:
        Exception() : LBaseException(nullptr, 0) {}
        L_EXCEPTION_CLONE(Exception)
    };

    // What Find answers when the pattern does not occur.
    static constexpr unsigned int NotFound = 0xFFFFFFFFu;

    LUnicodeString();
    // Null or empty text gives the empty string.
    LUnicodeString(const char16_t* text);
    // Count 0 gives the empty string.
    LUnicodeString(const char16_t* text, unsigned int count);
    explicit LUnicodeString(const LString& text);

    void Assign(const char16_t* text);
    void Assign(const char16_t* text, unsigned int count);
    // Through the system ANSI code page.
    void Assign(const LString& text);

    unsigned int Length() const;
    // Zero-terminated units for reading; null when the string is empty.
    const char16_t* Data() const;
    // The units with their terminator, as bytes (for values stored as text).
    const LBuffer& GetBuffer() const { return m_buffer; }

    // Index Length() addresses the terminator. The string is made private
    // first, so writing through the reference never reaches a copy.
    char16_t& operator[](unsigned int index);
    char16_t& operator[](int index);

    void Append(char16_t unit);
    void Append(const LUnicodeString& text);

    // From index on: count units go, or everything when fewer remain.
    void Remove(unsigned int index, unsigned int count);
    void Remove(unsigned int index);

    LUnicodeString Mid(unsigned int index, unsigned int count) const;
    LUnicodeString Mid(unsigned int index) const;

    bool operator==(const LUnicodeString& other) const;
    bool operator!=(const LUnicodeString& other) const { return !(*this == other); }
    // Folds only the ASCII letters; every other unit compares exactly.
    bool EqualsNoCase(const LUnicodeString& other) const;

    // First occurrence at or after start (NotFound: from the beginning).
    unsigned int Find(const LUnicodeString& pattern, unsigned int start = NotFound, bool caseSensitive = true) const;

    // Message-style formatting (%1!s!, %2!04X!, ...) of the arguments.
    static LUnicodeString Format(const char16_t* format, ...);
    static LUnicodeString FormatVa(const LUnicodeString& format, va_list arguments);

private:
    void SetUnits(const char16_t* units, unsigned int count);
    // The units in a block this string owns alone, for writing.
    char16_t* PrivateUnits();

    LBuffer m_buffer;
};
