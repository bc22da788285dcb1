#include "OverlayParser.h"

#include "LittleEndian.h"
#include "OverlayFormat.h"
#include "OverlayPackError.h"
#include "PeFileLayout.h"

#include <zlib.h>

namespace OverlayPack {

namespace {

// One-shot inflate that must produce exactly the declared size.
std::vector<uint8_t> Inflate(const uint8_t* data, uint64_t packedSize, uint32_t unpackedSize)
{
    std::vector<uint8_t> out(unpackedSize);
    uLongf produced = unpackedSize;
    // uncompress wants a non-null destination even for zero bytes.
    Bytef empty = 0;
    const int result = uncompress(out.empty() ? &empty : out.data(), &produced, data, static_cast<uLong>(packedSize));
    if (result != Z_OK || produced != unpackedSize) throw OverlayFormatError("Uncompression error");
    return out;
}

} // namespace

OverlayParser::OverlayParser(std::vector<uint8_t> file)
    : m_file(std::move(file))
{
    const uint64_t fileSize = m_file.size();
    const PeFileLayout layout(m_file.data(), fileSize);
    m_overlayStart = layout.OverlayStart();
    if (m_overlayStart >= fileSize) throw OverlayFormatError("File size is too small");
    const uint64_t available = fileSize - m_overlayStart;
    if (available <= HeaderSize) throw OverlayFormatError("Overlay size is too small");

    const uint8_t* header = m_file.data() + m_overlayStart;
    if (Read32(header) != OverlaySignature) throw OverlayFormatError("Signature does not match");
    if (Read32(header + 4) != OverlayVersion) throw OverlayFormatError("Version does not match");
    const uint64_t total = Read32(header + 8);
    const uint64_t directoryOffset = Read32(header + 12);
    const uint64_t unpacked = Read32(header + 16);
    const uint64_t packed = Read32(header + 20);
    if (directoryOffset < HeaderSize || directoryOffset >= total || directoryOffset + packed != total)
        throw OverlayFormatError("Header information is incorrect");
    if (total > available || total < packed + HeaderSize) throw OverlayFormatError("Overlay size is incorrect");
    if (unpacked < packed || unpacked < 4) throw OverlayFormatError("Invalid decompressed size");
    m_totalSize = static_cast<uint32_t>(total);
    m_directoryOffset = static_cast<uint32_t>(directoryOffset);
    m_directoryUnpacked = static_cast<uint32_t>(unpacked);
    m_directoryPacked = static_cast<uint32_t>(packed);

    const uint8_t* stored = header + directoryOffset;
    if (unpacked == packed)
        ReadDirectory(std::vector<uint8_t>(stored, stored + packed));
    else
        ReadDirectory(Inflate(stored, packed, m_directoryUnpacked));
}

void OverlayParser::ReadDirectory(const std::vector<uint8_t>& directory)
{
    // All bounds in 64 bits: counts near 2^32 must not wrap past the checks.
    const uint64_t size = directory.size();
    const uint8_t* d = directory.data();
    const uint64_t nameCount = Read32(d);
    if (4 + 8 * nameCount > size) throw OverlayFormatError("Not enough space for name descriptors");

    for (uint64_t i = 0; i < nameCount; ++i) {
        NameRecord name;
        const uint64_t nameOffset = Read32(d + 4 + 8 * i);
        if (nameOffset > size || nameOffset + 4 > size) throw OverlayFormatError("Invalid offsets in name descriptor");
        const uint64_t length = Read16(d + nameOffset);
        if (nameOffset + 2 + 2 * length > size) throw OverlayFormatError("Invalid name size");
        for (uint64_t k = 0; k < length; ++k) name.name.push_back(static_cast<char16_t>(Read16(d + nameOffset + 2 + 2 * k)));

        const uint64_t platforms = Read32(d + 8 + 8 * i);
        if (platforms > size || platforms + 4 > size) throw OverlayFormatError("Invalid platforms offset");
        const uint64_t platformCount = Read32(d + platforms);
        if (platforms + 4 + 8 * platformCount > size) throw OverlayFormatError("Not enough space for platform descriptors");

        for (uint64_t j = 0; j < platformCount; ++j) {
            const uint8_t* descriptor = d + platforms + 4 + 8 * j;
            PlatformRecord platform;
            platform.platform = Read32(descriptor);
            const uint64_t languages = Read32(descriptor + 4);
            if (languages > size || languages + 4 > size) throw OverlayFormatError("Invalid languages offset");
            const uint64_t languageCount = Read32(d + languages);
            if (languages + 4 + 16 * languageCount > size)
                throw OverlayFormatError("Not enough space for languages descriptors");

            for (uint64_t m = 0; m < languageCount; ++m) {
                const uint8_t* entry = d + languages + 4 + 16 * m;
                const LanguageRecord record{Read32(entry), Read32(entry + 4), Read32(entry + 8), Read32(entry + 12)};
                if (record.streamOffset < HeaderSize || record.streamOffset > m_directoryOffset ||
                    uint64_t{record.streamOffset} + record.packedSize > m_directoryOffset)
                    throw OverlayFormatError("Invalid stream offset");
                if (record.unpackedSize < record.packedSize) throw OverlayFormatError("Invalid decompressed size");
                platform.languages.push_back(record);
            }
            name.platforms.push_back(std::move(platform));
        }
        m_names.push_back(std::move(name));
    }
}

const LanguageRecord& OverlayParser::Find(const std::u16string& name, uint32_t platform, uint32_t language) const
{
    for (const NameRecord& candidate : m_names) {
        if (candidate.name != name) continue;
        for (const PlatformRecord& platformRecord : candidate.platforms) {
            if (platformRecord.platform != platform && platformRecord.platform != WildcardCode) continue;
            for (const LanguageRecord& record : platformRecord.languages) {
                if (record.language == language || record.language == WildcardCode) return record;
            }
            throw OverlayFormatError("Overlay language not found");
        }
        throw OverlayFormatError("Overlay platform not found");
    }
    throw OverlayFormatError("Overlay name not found");
}

std::vector<uint8_t> OverlayParser::ReadStream(const LanguageRecord& record) const
{
    const uint8_t* stream = m_file.data() + m_overlayStart + record.streamOffset;
    if (!record.IsCompressed()) return std::vector<uint8_t>(stream, stream + record.packedSize);
    return Inflate(stream, record.packedSize, record.unpackedSize);
}

} // namespace OverlayPack
