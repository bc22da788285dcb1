#include "base/LString.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "base/LUnicodeString.h"
#include "base/TextBoundary.h"

LString::LString() : m_string(nullptr) {}

LString::LString(const char* text) : m_string(nullptr)
{
    Assign(text);
}

LString::LString(const char* text, unsigned int count) : m_string(nullptr)
{
    Assign(text, count);
}

LString::LString(const LUnicodeString& text) : m_string(nullptr)
{
    Assign(text);
}

LString::LString(const LString& text) : m_string(nullptr)
{
    if (text.m_string) {
        Replace(Storage::Share(text.Block()));
    }
}

LString::LString(LString&& text) noexcept : m_string(text.m_string)
{
    text.m_string = nullptr;
}

LString::~LString()
{
    if (m_string) {
        Storage::Release(Block());
    }
}

LString& LString::operator=(const LString& text)
{
    if (m_string != text.m_string) {
        Storage* shared = text.m_string ? Storage::Share(text.Block()) : nullptr;
        Replace(shared);
    }
    return *this;
}

LString& LString::operator=(LString&& text) noexcept
{
    if (this != &text) {
        if (m_string) {
            Storage::Release(Block());
        }
        m_string = text.m_string;
        text.m_string = nullptr;
    }
    return *this;
}

void LString::Assign(const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    L_CHECK(length < 0xFFFFFFFFu);
    Assign(text, static_cast<unsigned int>(length));
}

void LString::Assign(const char* text, unsigned int count)
{
    if (count == 0) {
        Replace(nullptr);
        return;
    }
    L_CHECK(text != nullptr);
    L_CHECK(count < 0xFFFFFFFFu);
    // Filled before the old block goes: the text may be this string's own.
    Storage* fresh = Storage::NewStorage(count + 1);
    std::memcpy(fresh->Elements(), text, count);
    fresh->Elements()[count] = 0;
    Replace(fresh);
}

void LString::Assign(const LUnicodeString& text)
{
    const unsigned int units = text.Length();
    if (units == 0) {
        Replace(nullptr);
        return;
    }
    L_CHECK(units <= INT_MAX);
    const int length = WideCharToMultiByte(CP_ACP, 0, ApiText(text.Data()), static_cast<int>(units), nullptr, 0,
                                           nullptr, nullptr);
    // A refused conversion must not pass for an empty text.
    L_CHECK(length > 0);
    Storage* fresh = Storage::NewStorage(static_cast<unsigned int>(length) + 1);
    const int newLength = WideCharToMultiByte(CP_ACP, 0, ApiText(text.Data()), static_cast<int>(units),
                                              fresh->Elements(), length, nullptr, nullptr);
    if (newLength != length) {
        Storage::Release(fresh);
    }
    L_CHECK(newLength == length);
    fresh->Elements()[length] = 0;
    Replace(fresh);
}

unsigned int LString::Length() const
{
    return m_string ? Block()->m_size - 1 : 0;
}

char* LString::str()
{
    if (!m_string) {
        return nullptr;
    }
    const Storage* string = Block();
    L_CHECK(string->GetRefCount()==1||string->GetRefCount()==-1);
    return m_string;
}

char& LString::operator[](int index)
{
    L_CHECK_TEXT(index >= 0 && static_cast<unsigned int>(index) < Length(), "index>=0&&index<Length()");
    Storage* block = Storage::Lock(Block());
    Storage::Unlock(block);
    m_string = block->Elements();
    return m_string[index];
}

LString::Storage* LString::Block() const
{
    return reinterpret_cast<Storage*>(m_string - sizeof(Storage));
}

void LString::Replace(Storage* block)
{
    if (m_string) {
        Storage::Release(Block());
    }
    m_string = block ? block->Elements() : nullptr;
}
