// Conversions between the command line's UTF-8 and the overlay's UTF-16 names.
#pragma once

#include <string>

namespace OverlayPack {

// Throws OverlayPackError on bytes that are not UTF-8 (including encoded surrogates).
std::u16string Utf8ToUtf16(const std::string& text);
// Unpaired surrogates become U+FFFD: this is for display only.
std::string Utf16ToUtf8(const std::u16string& text);

} // namespace OverlayPack
