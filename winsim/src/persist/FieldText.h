// How the machine folder's text files write one value: as it is when it
// reads back the same, else in double quotes with backslash escapes. Text is
// UTF-16 in the machine and UTF-8 in the files.
#pragma once

#include <cstdint>
#include <string>

namespace winsim {
namespace FieldText {

// The value as it goes into a file. Plain text is kept for what reads back
// unchanged (no control characters, no blanks at either end, no lone
// surrogates, no leading quote); `isKey` also quotes an '=' and a leading
// '#' or '['. Quoted text escapes \\ \" \n \r \t and other controls and lone
// surrogates as \uXXXX.
std::string Write(const std::u16string& value, bool isKey = false);

// Reads a value written by Write. False with *error set for bad quoting or
// text that is not UTF-8.
bool Read(const std::string& text, std::u16string* value, std::string* error);

// Unsigned numbers: decimal, or hexadecimal with 0x; false when the text is
// not such a number or exceeds `maximum`.
bool ReadUnsigned(const std::string& text, std::uint64_t maximum, std::uint64_t* value);
std::string Hex32(std::uint32_t value);  // 0x0000002a

}  // namespace FieldText
}  // namespace winsim
