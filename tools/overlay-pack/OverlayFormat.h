// Constants of the payload overlay format and the text form of its codes,
// shared by the writer and the command line.
#pragma once

#include <cstdint>
#include <string>

namespace OverlayPack {

constexpr uint32_t OverlaySignature = 0x204C564F; // "OVL "
constexpr uint32_t OverlayVersion = 2;
constexpr uint32_t HeaderSize = 24;

// Matches any requested platform or language code.
constexpr uint32_t WildcardCode = 0x7FFFFFFF;
// Processor-architecture numbers the installer asks with.
constexpr uint32_t PlatformX86 = 0;
constexpr uint32_t PlatformX64 = 9;

// Longest name a 16-bit length field can hold, in UTF-16 code units.
constexpr uint32_t MaxNameLength = 0xFFFF;

// Every offset and size of the format, and the reader's file positions, are 32-bit.
constexpr uint64_t Max32 = 0xFFFFFFFFull;

enum class Storage { Raw, Zlib };

// "x86", "x64", "any" or the decimal number.
inline std::string PlatformText(uint32_t code)
{
    if (code == PlatformX86) return "x86";
    if (code == PlatformX64) return "x64";
    if (code == WildcardCode) return "any";
    return std::to_string(code);
}

// "any" or the decimal number.
inline std::string LanguageText(uint32_t code)
{
    return code == WildcardCode ? "any" : std::to_string(code);
}

} // namespace OverlayPack
