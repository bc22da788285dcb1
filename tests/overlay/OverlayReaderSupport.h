// Test helpers for the installer's overlay reader: overlays written byte by
// byte (including layouts the writer refuses to produce), PE files carrying
// them, and the failure a reader call raised.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/LBuffer.h"
#include "overlay/OverlayContent.h"
#include "support/UnicodeText.h"

namespace OverlayTests {

typedef std::vector<uint8_t> Bytes;

const uint32_t Wildcard = 0x7FFFFFFF;

// The minimal complete overlay, byte by byte as the format describes it: one
// name of L code units, wildcard platform and language, one raw stream of n
// bytes at offset 24, the raw directory of 46 + 2L bytes at 24 + n.
Bytes MinimalOverlay(const std::u16string& name, const Bytes& stream);

// One stream of a crafted overlay. Stored bytes shorter than the unpacked
// size make it a zlib stream.
struct CraftedEntry {
    std::u16string name;
    uint32_t platform;
    uint32_t language;
    Bytes stored;
    uint32_t unpackedSize;
};

// The overlay the format describes for these entries: the streams in the
// order given from offset 24, then the directory with names in the order of
// their first entry, platforms likewise, languages as given; stored raw or
// with zlib.
Bytes CraftOverlay(const std::vector<CraftedEntry>& entries, bool zlibDirectory);
// A raw entry of these bytes.
CraftedEntry RawEntry(std::u16string name, uint32_t platform, uint32_t language, Bytes content);
// A zlib entry of these bytes.
CraftedEntry ZlibEntry(std::u16string name, uint32_t platform, uint32_t language, const Bytes& content);

Bytes Compress(const Bytes& bytes);
// Repetitive bytes that zlib shrinks well.
Bytes Compressible(size_t size, uint8_t seed);

// A PE32+ image with one 0x100-byte code section whose raw data end at 0x400.
Bytes PlainPe();
const uint32_t PlainPeOverlayStart = 0x400;
// The image followed by the overlay and any trailing bytes.
Bytes WithOverlay(const Bytes& overlay, const Bytes& trailing = {});

void Put16(Bytes& bytes, size_t offset, uint16_t value);
void Put32(Bytes& bytes, size_t offset, uint32_t value);

Bytes ToBytes(const LBuffer& buffer);
using TestSupport::Text;

// The descriptor stored for exactly these codes (wildcards only as written),
// to inspect how an entry was stored; fails the test and throws when absent.
const LanguageOverlay& StoredEntry(const OverlayContent& content, const std::u16string& name, uint32_t platform,
                                   uint32_t language);
// Stream offset of a descriptor, from the overlay's first byte.
uint32_t StreamOffset(const OverlayContent& content, const LanguageOverlay& entry);

// What a reader call raised: the dynamic class, the message (for the
// reader's own failures), the raiser's signature and line, and the trace
// entries innermost first. `raised` is false when nothing was thrown.
struct Failure {
    bool raised = false;
    std::string type;
    std::string message;
    std::string signature;
    int line = 0;
    std::vector<std::pair<std::string, int>> trace;
};
Failure FailureOf(const std::function<void()>& action);

} // namespace OverlayTests
