// Builds a payload overlay: the header, the streams in the order added, then
// the directory. Names keep the order of their first entry, platforms within
// a name likewise, languages the order given; so the installer's first-match
// lookup sees exactly the order the entries were added in.
#pragma once

#include "OverlayFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OverlayPack {

class OverlayWriter {
public:
    struct Entry {
        std::u16string name;
        uint32_t platform;
        uint32_t language;
        std::vector<uint8_t> content; // the stream's bytes before storage
        Storage storage;
    };

    // Directory storage; zlib by default.
    void SetDirectoryStorage(Storage storage) { m_directoryStorage = storage; }

    // Compresses and keeps the entry. Refuses (OverlayPackError) a name
    // longer than 65535 code units, an entry with the same name, platform and
    // language as an earlier one, an entry the lookup could never reach
    // because an earlier wildcard entry of its name is matched first, and
    // streams that would end beyond a 32-bit overlay offset.
    void Add(Entry entry);

    // The overlay for a file whose sections end at overlayStart. Refuses an
    // overlay whose size, or whose end in the file, would not fit 32 bits.
    std::vector<uint8_t> Build(uint64_t overlayStart) const;

    // Remarks for the user, such as a zlib entry stored raw because zlib did
    // not make it smaller.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    struct Stream {
        std::u16string name;
        uint32_t platform;
        uint32_t language;
        std::vector<uint8_t> stored;
        uint32_t unpackedSize;
        std::string label; // "entry N (name=..., platform=..., language=...)"
    };

    // Refuses an entry that repeats an earlier one or that an earlier
    // wildcard entry of its name would always shadow.
    void CheckPlacement(const Entry& entry, const std::string& label) const;
    std::vector<uint8_t> DirectoryBytes(const std::vector<uint32_t>& streamOffsets) const;

    Storage m_directoryStorage = Storage::Zlib;
    std::vector<Stream> m_streams; // in the order added
    uint64_t m_streamsEnd = HeaderSize;
    std::vector<std::string> m_notes;
};

} // namespace OverlayPack
