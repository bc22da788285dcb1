// Primitive reads of the payload overlay: little-endian fields, zlib streams
// that must inflate to exactly their declared size, and the format errors.
#pragma once

#include "base/LBuffer.h"

// A platform or language code that matches any requested code.
const unsigned int OverlayWildcardCode = 0x7FFFFFFFu;

// The overlay header in front of the streams.
const unsigned int OverlayHeaderSize = 24;

inline unsigned int ReadOverlay16(const unsigned char* at)
{
    return static_cast<unsigned int>(at[0]) | (static_cast<unsigned int>(at[1]) << 8);
}

inline unsigned int ReadOverlay32(const unsigned char* at)
{
    return static_cast<unsigned int>(at[0]) | (static_cast<unsigned int>(at[1]) << 8) |
           (static_cast<unsigned int>(at[2]) << 16) | (static_cast<unsigned int>(at[3]) << 24);
}

// Inflates a zlib stream (with its header) into `unpacked`. False unless zlib
// reports success and produced exactly `unpackedSize` bytes; `unpacked` is
// then left empty.
bool InflateOverlayStream(const unsigned char* packed, unsigned int packedSize, unsigned int unpackedSize,
                          LBuffer& unpacked);

// Throws the LUnicodeStringException that reports a damaged overlay.
[[noreturn]] void RaiseOverlayFormatError(const char* signature, int line, const char16_t* message);
