// UTF-8 <-> UTF-16 as Windows converts it (CP_UTF8): invalid input becomes
// U+FFFD, one per maximal ill-formed subsequence.
#pragma once

#include <string>

namespace winsim {

// *valid (when given) tells whether the input was well-formed.
std::u16string Utf8ToUnits(const char* bytes, std::size_t count, bool* valid = nullptr);
std::u16string Utf8ToUnits(const std::string& bytes, bool* valid = nullptr);
// A lone surrogate becomes U+FFFD.
std::string UnitsToUtf8(const char16_t* units, std::size_t count, bool* valid = nullptr);
std::string UnitsToUtf8(const std::u16string& units, bool* valid = nullptr);

}  // namespace winsim
