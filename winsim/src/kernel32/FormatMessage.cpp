// FormatMessageW: formats a message given as a string. winsim has no message
// tables, so the system and module sources fail as a system without the
// message would.
#include <windows.h>

#include <algorithm>

#include "ApiEntry.h"
#include "kernel32/MessageFormatter.h"

extern "C" {

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                            DWORD size, va_list* arguments)
{
    WINSIM_API_ENTRY(0);
    (void)messageId;
    (void)languageId;
    if (!(flags & FORMAT_MESSAGE_FROM_STRING)) {
        if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
            machine.process.lastError = ERROR_MR_MID_NOT_FOUND;
        } else if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
            machine.process.lastError = ERROR_RESOURCE_TYPE_NOT_FOUND;
        } else {
            machine.process.lastError = ERROR_INVALID_PARAMETER;
        }
        return 0;
    }
    if ((flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) || !source || !buffer) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    unsigned int maxWidth = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if (maxWidth != 0 && maxWidth != FORMAT_MESSAGE_MAX_WIDTH_MASK) {
        // Wrapping at a chosen width is not simulated.
        machine.process.lastError = ERROR_NOT_SUPPORTED;
        return 0;
    }

    winsim::MessageArguments values;
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
        values.array = reinterpret_cast<const DWORD_PTR*>(arguments);
    } else {
        values.list = arguments;
    }
    std::u16string text;
    DWORD error = winsim::FormatMessageText(static_cast<const char16_t*>(source), maxWidth,
                                            (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, values, &text);
    if (error != ERROR_SUCCESS) {
        machine.process.lastError = error;
        return 0;
    }

    LPWSTR target = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // `buffer` points to the caller's pointer; `size` is a minimum.
        std::size_t units = std::max<std::size_t>(size, text.size() + 1);
        target = static_cast<LPWSTR>(machine.localHeap.Allocate(units * sizeof(WCHAR), false));
        if (!target) {
            machine.process.lastError = ERROR_NOT_ENOUGH_MEMORY;
            return 0;
        }
        *reinterpret_cast<LPWSTR*>(buffer) = target;
    } else if (text.size() + 1 > size) {
        // Windows answers 122 here (Wine answers 87).
        machine.process.lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

}  // extern "C"
