// Windows-1252, the ANSI code page (CP_ACP) of a winsim machine.
#pragma once

#include <string>

namespace winsim {

// Every byte has a UTF-16 unit: the five bytes that 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value,
// as Windows maps them.
char16_t Windows1252ToUnit(unsigned char byte);
// False when the unit has no byte in the code page.
bool UnitToWindows1252(char16_t unit, unsigned char* byte);

// Whole-string helpers for winsim's own use; an unmappable unit becomes '?'.
std::u16string AnsiToUnits(const std::string& text);
std::string UnitsToAnsi(const std::u16string& text);

}  // namespace winsim
