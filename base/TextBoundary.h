// The one place where the product's UTF-16 text (char16_t) meets the API's
// WCHAR: wchar_t on Windows, char16_t under winsim. Nothing else in the
// product converts between the two.
#pragma once

#include <windows.h>

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "WCHAR must be 16 bits");

// Text for an API argument; empty text is passed as a null pointer.
inline LPCWSTR ApiText(const char16_t* text) { return (text && *text) ? reinterpret_cast<LPCWSTR>(text) : nullptr; }
// Text for an API argument where an empty string must stay a string.
inline LPCWSTR ApiTextKeepEmpty(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
// A buffer the API writes into.
inline LPWSTR ApiBuffer(char16_t* buffer) { return reinterpret_cast<LPWSTR>(buffer); }
// Text the API returned.
inline const char16_t* UnitText(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* UnitBuffer(LPWSTR text) { return reinterpret_cast<char16_t*>(text); }
#else
inline LPCWSTR ApiText(const char16_t* text) { return (text && *text) ? text : nullptr; }
inline LPCWSTR ApiTextKeepEmpty(const char16_t* text) { return text; }
inline LPWSTR ApiBuffer(char16_t* buffer) { return buffer; }
inline const char16_t* UnitText(LPCWSTR text) { return text; }
inline char16_t* UnitBuffer(LPWSTR text) { return text; }
#endif
