#include "base/LUnicodeString.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <utility>

#include "base/LString.h"
#include "base/TextBoundary.h"

namespace {

char16_t FoldAscii(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

char16_t Fold(char16_t unit, bool caseSensitive)
{
    return caseSensitive ? unit : FoldAscii(unit);
}

bool SameUnits(const char16_t* a, const char16_t* b, unsigned int count, bool caseSensitive)
{
    for (unsigned int i = 0; i < count; ++i) {
        if (Fold(a[i], caseSensitive) != Fold(b[i], caseSensitive)) {
            return false;
        }
    }
    return true;
}

unsigned int UnitCount(const char16_t* text)
{
    unsigned int count = 0;
    if (text) {
        while (text[count] != 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

LUnicodeString::LUnicodeString() {}

LUnicodeString::LUnicodeString(const char16_t* text)
{
    Assign(text);
}

LUnicodeString::LUnicodeString(const char16_t* text, unsigned int count)
{
    Assign(text, count);
}

LUnicodeString::LUnicodeString(const LString& text)
{
    Assign(text);
}

void LUnicodeString::Assign(const char16_t* text)
{
    SetUnits(text, UnitCount(text));
}

void LUnicodeString::Assign(const char16_t* text, unsigned int count)
{
    SetUnits(text, count);
}

void LUnicodeString::Assign(const LString& text)
{
    const unsigned int length = text.Length();
    LBuffer converted;
    if (length != 0) {
        L_CHECK(length <= INT_MAX);
        const int counted = MultiByteToWideChar(CP_ACP, 0, text.Data(), static_cast<int>(length), nullptr, 0);
        if (counted > 0) {
            converted.SetSize((static_cast<unsigned long long>(counted) + 1) * sizeof(char16_t));
            char16_t* units = reinterpret_cast<char16_t*>(converted.Lock());
            const int done = MultiByteToWideChar(CP_ACP, 0, text.Data(), static_cast<int>(length), ApiBuffer(units), counted);
            units[counted] = 0;
            converted.Unlock();
            if (done != counted) {
                converted.SetSize(0);
            }
        }
    }
    m_buffer = std::move(converted);
}

void LUnicodeString::SetUnits(const char16_t* units, unsigned int count)
{
    if (count == 0) {
        m_buffer.SetSize(0);
        return;
    }
    L_CHECK(units != nullptr);
    L_CHECK(count < 0x7FFFFFFFu);
    // Built aside: the units may be this string's own.
    LBuffer fresh;
    fresh.SetSize((static_cast<unsigned long long>(count) + 1) * sizeof(char16_t));
    char16_t* target = reinterpret_cast<char16_t*>(fresh.Lock());
    std::memcpy(target, units, count * sizeof(char16_t));
    target[count] = 0;
    fresh.Unlock();
    m_buffer = std::move(fresh);
}

char16_t* LUnicodeString::PrivateUnits()
{
    char16_t* units = reinterpret_cast<char16_t*>(m_buffer.Lock());
    m_buffer.Unlock();
    return units;
}

unsigned int LUnicodeString::Length() const
{
    const unsigned int size = m_buffer.Size();
    return size < 2 ? 0 : size / 2 - 1;
}

const char16_t* LUnicodeString::Data() const
{
    return Length() == 0 ? nullptr : reinterpret_cast<const char16_t*>(m_buffer.Data());
}

char16_t& LUnicodeString::operator[](unsigned int index)
{
    L_CHECK_TEXT((static_cast<unsigned long long>(index) + 1) * 2 <= m_buffer.Size(),
                 "( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");
    return PrivateUnits()[index];
}

char16_t& LUnicodeString::operator[](int index)
{
    L_CHECK_TEXT(index >= 0 && (static_cast<unsigned long long>(index) + 1) * 2 <= m_buffer.Size(),
                 "index >= 0 && ( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");
    return PrivateUnits()[index];
}

void LUnicodeString::Append(char16_t unit)
{
    Append(LUnicodeString(&unit, 1));
}

void LUnicodeString::Append(const LUnicodeString& text)
{
    const unsigned int added = text.Length();
    if (added == 0) {
        return;
    }
    const unsigned int length = Length();
    if (length == 0) {
        m_buffer = text.m_buffer;
        return;
    }
    L_CHECK(added < 0x7FFFFFFFu - length);
    // Before the terminator; Insert copes with the text being this string.
    m_buffer.Insert(length * 2, text.Data(), added * 2);
}

void LUnicodeString::Remove(unsigned int index, unsigned int count)
{
    const unsigned int length = Length();
    if (index >= length) {
        return;
    }
    char16_t* units = PrivateUnits();
    if (static_cast<unsigned long long>(index) + count < length) {
        // The tail moves down together with its terminator.
        std::memmove(units + index, units + index + count, (length - index - count + 1) * sizeof(char16_t));
        m_buffer.SetSize((static_cast<unsigned long long>(length) - count + 1) * 2);
    } else {
        units[index] = 0;
        m_buffer.SetSize((static_cast<unsigned long long>(index) + 1) * 2);
    }
}

void LUnicodeString::Remove(unsigned int index)
{
    Remove(index, 1);
}

LUnicodeString LUnicodeString::Mid(unsigned int index, unsigned int count) const
{
    const unsigned int length = Length();
    if (index >= length) {
        return LUnicodeString();
    }
    const unsigned int rest = length - index;
    return LUnicodeString(Data() + index, count < rest ? count : rest);
}

LUnicodeString LUnicodeString::Mid(unsigned int index) const
{
    return Mid(index, NotFound);
}

bool LUnicodeString::operator==(const LUnicodeString& other) const
{
    const unsigned int length = Length();
    return length == other.Length() && SameUnits(Data(), other.Data(), length, true);
}

bool LUnicodeString::EqualsNoCase(const LUnicodeString& other) const
{
    const unsigned int length = Length();
    return length == other.Length() && SameUnits(Data(), other.Data(), length, false);
}

unsigned int LUnicodeString::Find(const LUnicodeString& pattern, unsigned int start, bool caseSensitive) const
{
    const unsigned int length = Length();
    const unsigned int count = pattern.Length();
    const unsigned int from = start == NotFound ? 0 : start;
    if (count > length || from > length - count) {
        return NotFound;
    }
    const char16_t* text = Data();
    const char16_t* wanted = pattern.Data();

    // A window is compared unit by unit only when its XOR matches the
    // pattern's; the window's XOR rolls along one unit at a time.
    char16_t key = 0;
    char16_t window = 0;
    for (unsigned int i = 0; i < count; ++i) {
        key ^= Fold(wanted[i], caseSensitive);
        window ^= Fold(text[from + i], caseSensitive);
    }
    for (unsigned int position = from;; ++position) {
        if (window == key && SameUnits(text + position, wanted, count, caseSensitive)) {
            return position;
        }
        if (position + count >= length) {
            return NotFound;
        }
        window ^= Fold(text[position], caseSensitive) ^ Fold(text[position + count], caseSensitive);
    }
}

LUnicodeString LUnicodeString::Format(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    try {
        LUnicodeString result = FormatVa(LUnicodeString(format), arguments);
        va_end(arguments);
        return result;
    } catch (...) {
        va_end(arguments);
        throw;
    }
}

LUnicodeString LUnicodeString::FormatVa(const LUnicodeString& format, va_list arguments)
{
    if (format.Length() == 0) {
        return format;
    }
    for (unsigned int room = 256;; room *= 2) {
        LBuffer buffer;
        buffer.SetSize(static_cast<unsigned long long>(room) * sizeof(char16_t));
        char16_t* units = reinterpret_cast<char16_t*>(buffer.Lock());

        // The inserts are read from the start again on every attempt.
        va_list attempt;
        va_copy(attempt, arguments);
        SetLastError(ERROR_SUCCESS);
        const DWORD written = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, ApiText(format.Data()), 0, 0,
                                             ApiBuffer(units), room, &attempt);
        const DWORD error = written == 0 ? GetLastError() : ERROR_SUCCESS;
        va_end(attempt);

        if (written == 0 && error == ERROR_INSUFFICIENT_BUFFER) {
            // Doubling further would pass what a buffer can hold.
            if (room >= 0x40000000u) {
                throw Exception();
            }
            continue;
        }
        // A zero count without an error is an empty result, not a failure.
        if (written == 0 && error != ERROR_SUCCESS) {
            throw Exception();
        }
        if (written >= room) {
            L_UNREACHABLE();
        }
        units[written] = 0;
        buffer.Unlock();
        buffer.SetSize((static_cast<unsigned long long>(written) + 1) * sizeof(char16_t));
        LUnicodeString result;
        result.m_buffer = std::move(buffer);
        return result;
    }
}
