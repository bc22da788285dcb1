#include "overlay/OverlayEncoding.h"

#include <zlib.h>

#include "base/LUnicodeStringException.h"

bool InflateOverlayStream(const unsigned char* packed, unsigned int packedSize, unsigned int unpackedSize,
                          LBuffer& unpacked)
{
    // Deflate cannot expand beyond 1032 to 1; a larger declared size is
    // refused before a block of up to 4 GiB is allocated for it.
    if (unpackedSize > 1032ull * packedSize) {
        unpacked.SetSize(0);
        return false;
    }
    unpacked.SetSize(unpackedSize);
    // zlib writes into the buffer's own block; an empty buffer has none, and
    // zlib then uses a scratch byte of its own.
    unsigned char* target = unpacked.Lock();
    uLongf produced = unpackedSize;
    const int result = uncompress(target, &produced, packed, packedSize);
    if (target) {
        unpacked.Unlock();
    }
    if (result != Z_OK || produced != unpackedSize) {
        unpacked.SetSize(0);
        return false;
    }
    return true;
}

void RaiseOverlayFormatError(const char* signature, int line, const char16_t* message)
{
    throw LUnicodeStringException(nullptr, signature, line, LUnicodeString(message));
}
