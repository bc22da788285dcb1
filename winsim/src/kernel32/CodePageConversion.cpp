// MultiByteToWideChar / WideCharToMultiByte for the ANSI page (Windows-1252
// on winsim) and UTF-8.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ApiEntry.h"
#include "text/Utf8.h"
#include "text/Windows1252.h"

namespace {

enum class Page { Ansi, Utf8, Unsupported };

Page ResolvePage(UINT codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252:
        return Page::Ansi;
    case CP_UTF8:
        return Page::Utf8;
    default:
        return Page::Unsupported;
    }
}

int Fail(winsim::Machine& machine, DWORD error)
{
    machine.process.lastError = error;
    return 0;
}

// Both directions: a source and a non-zero count (-1 meaning "up to and
// including the terminator"), and a target whenever its size is not zero.
bool CountsAreValid(const void* source, int sourceCount, const void* target, int targetCount)
{
    return source && sourceCount != 0 && sourceCount >= -1 && targetCount >= 0 && (targetCount == 0 || target);
}

// The shared tail of both directions: answer the size needed, or copy when
// it fits, or fail with 122.
template <class Unit>
int Deliver(winsim::Machine& machine, const std::basic_string<Unit>& converted, Unit* target, int room)
{
    int needed = static_cast<int>(converted.size());
    if (room == 0) {
        return needed;
    }
    if (needed > room) {
        return Fail(machine, ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(converted.begin(), converted.end(), target);
    return needed;
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount)
{
    WINSIM_API_ENTRY(0);
    Page page = ResolvePage(codePage);
    if (page == Page::Unsupported || !CountsAreValid(multiByte, multiByteCount, wideChar, wideCharCount)) {
        return Fail(machine, ERROR_INVALID_PARAMETER);
    }
    DWORD allowed = page == Page::Utf8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
    if (flags & ~allowed) {
        return Fail(machine, ERROR_INVALID_FLAGS);
    }
    // -1: the text and its terminator.
    std::size_t count = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
    std::u16string converted;
    if (page == Page::Utf8) {
        bool valid = true;
        converted = winsim::Utf8ToUnits(multiByte, count, &valid);
        if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
            return Fail(machine, ERROR_NO_UNICODE_TRANSLATION);
        }
    } else {
        // Every byte of 1252 maps, so MB_ERR_INVALID_CHARS never fires.
        converted = winsim::AnsiToUnits(std::string(multiByte, count));
    }
    return Deliver(machine, converted, wideChar, wideCharCount);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    WINSIM_API_ENTRY(0);
    Page page = ResolvePage(codePage);
    if (page == Page::Unsupported || !CountsAreValid(wideChar, wideCharCount, multiByte, multiByteCount)) {
        return Fail(machine, ERROR_INVALID_PARAMETER);
    }
    std::size_t count = wideCharCount == -1 ? std::char_traits<char16_t>::length(wideChar) + 1
                                            : static_cast<std::size_t>(wideCharCount);
    std::string converted;
    if (page == Page::Utf8) {
        // UTF-8 has no default character: Windows refuses these arguments.
        if (defaultChar || usedDefaultChar) {
            return Fail(machine, ERROR_INVALID_PARAMETER);
        }
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            return Fail(machine, ERROR_INVALID_FLAGS);
        }
        bool valid = true;
        converted = winsim::UnitsToUtf8(wideChar, count, &valid);
        if (!valid && (flags & WC_ERR_INVALID_CHARS)) {
            return Fail(machine, ERROR_NO_UNICODE_TRANSLATION);
        }
    } else {
        // winsim never substitutes look-alike characters, so asking it not
        // to is the only flag that means anything here.
        if (flags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) {
            return Fail(machine, ERROR_INVALID_FLAGS);
        }
        char fallback = defaultChar ? defaultChar[0] : '?';
        bool usedDefault = false;
        converted.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char byte = 0;
            if (winsim::UnitToWindows1252(wideChar[i], &byte)) {
                converted.push_back(static_cast<char>(byte));
            } else {
                converted.push_back(fallback);
                usedDefault = true;
            }
        }
        if (usedDefaultChar) {
            *usedDefaultChar = usedDefault ? TRUE : FALSE;
        }
    }
    return Deliver(machine, converted, multiByte, multiByteCount);
}

}  // extern "C"
