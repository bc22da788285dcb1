// Reads a payload overlay back from a file held in memory, with the same
// checks, order and messages as the installer's reader. It serves `list` and
// the tests; when the installer's reader can run on the host, `list` is to
// use that instead and this class goes away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OverlayPack {

struct LanguageRecord {
    uint32_t language;
    uint32_t streamOffset; // from the overlay's first byte
    uint32_t unpackedSize;
    uint32_t packedSize;   // equal to unpackedSize: stored raw; smaller: zlib

    bool IsCompressed() const { return unpackedSize != packedSize; }
};

struct PlatformRecord {
    uint32_t platform;
    std::vector<LanguageRecord> languages;
};

struct NameRecord {
    std::u16string name;
    std::vector<PlatformRecord> platforms;
};

class OverlayParser {
public:
    // Parses the whole overlay; throws OverlayFormatError.
    explicit OverlayParser(std::vector<uint8_t> file);

    uint64_t OverlayStart() const { return m_overlayStart; }
    uint32_t TotalSize() const { return m_totalSize; }
    uint32_t DirectoryOffset() const { return m_directoryOffset; }
    uint32_t DirectoryUnpackedSize() const { return m_directoryUnpacked; }
    uint32_t DirectoryPackedSize() const { return m_directoryPacked; }
    // Bytes of the file after the overlay (a certificate, for example).
    uint64_t TrailingSize() const { return m_file.size() - m_overlayStart - m_totalSize; }
    const std::vector<NameRecord>& Names() const { return m_names; }

    // The installer's lookup: first name equal code unit for code unit, then
    // in it the first platform equal or wildcard, then the first language
    // equal or wildcard. Throws OverlayFormatError("Overlay name not found",
    // "Overlay platform not found", "Overlay language not found").
    const LanguageRecord& Find(const std::u16string& name, uint32_t platform, uint32_t language) const;
    // A stream's bytes, inflated when stored with zlib ("Uncompression error").
    std::vector<uint8_t> ReadStream(const LanguageRecord& record) const;

private:
    void ReadDirectory(const std::vector<uint8_t>& directory);

    std::vector<uint8_t> m_file;
    uint64_t m_overlayStart = 0;
    uint32_t m_totalSize = 0;
    uint32_t m_directoryOffset = 0;
    uint32_t m_directoryUnpacked = 0;
    uint32_t m_directoryPacked = 0;
    std::vector<NameRecord> m_names;
};

} // namespace OverlayPack
