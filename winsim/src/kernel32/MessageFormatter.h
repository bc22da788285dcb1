// The message-style formatting behind FormatMessageW: inserts %1..%99 with
// optional printf-like formats between exclamation marks, and the
// percent escapes.
#pragma once

#include <string>

#include <winsim/types.h>

namespace winsim {

// Where insert values come from: a va_list (values of the types the
// inserts' formats name) or an array of DWORD_PTR values.
struct MessageArguments {
    va_list* list = nullptr;
    const DWORD_PTR* array = nullptr;
};

// Formats `format`. `maxWidth` is the low byte of the FormatMessage flags
// (0, or 0xFF to turn the format's own line breaks into blanks). Answers
// ERROR_SUCCESS with the text in *result, or the Windows error to report.
DWORD FormatMessageText(const char16_t* format, unsigned int maxWidth, bool ignoreInserts,
                        const MessageArguments& arguments, std::u16string* result);

}  // namespace winsim
