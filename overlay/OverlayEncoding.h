// Primitive reads of the payload overlay: zlib streams that must inflate to
// exactly their declared size, and the format errors. Its fields are
// little-endian (base/LittleEndian.h).
#pragma once

#include "base/LBuffer.h"
#include "base/LittleEndian.h"

// A platform or language code that matches any requested code.
const unsigned int OverlayWildcardCode = 0x7FFFFFFFu;

// The overlay header in front of the streams.
const unsigned int OverlayHeaderSize = 24;

// Inflates a zlib stream (with its header) into `unpacked`. False unless zlib
// reports success and produced exactly `unpackedSize` bytes; `unpacked` is
// then left empty.
bool InflateOverlayStream(const unsigned char* packed, unsigned int packedSize, unsigned int unpackedSize,
                          LBuffer& unpacked);

// Throws the LUnicodeStringException that reports a damaged overlay.
[[noreturn]] void RaiseOverlayFormatError(const char* signature, int line, const char16_t* message);
