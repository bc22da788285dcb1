#include "OverlayWriter.h"

#include "LittleEndian.h"
#include "OverlayPackError.h"
#include "Utf8.h"

#include <zlib.h>

#include <algorithm>

namespace OverlayPack {

namespace {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    const int result = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    if (result != Z_OK) throw OverlayPackError("zlib failed to compress (error " + std::to_string(result) + ")");
    out.resize(size);
    return out;
}

// The reader takes equal packed and unpacked sizes for raw storage and
// refuses a packed size above the unpacked one, so zlib output is kept only
// when it is strictly smaller.
bool ShrinksUnderZlib(const std::vector<uint8_t>& data, std::vector<uint8_t>& compressed)
{
    if (data.empty()) return false;
    compressed = Deflate(data);
    return compressed.size() < data.size();
}

std::string Label(size_t index, const OverlayWriter::Entry& entry)
{
    std::string name = Utf16ToUtf8(entry.name);
    if (name.size() > 60) {
        size_t cut = 57;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + "...";
    }
    return "entry " + std::to_string(index + 1) + " (name=" + name + ", platform=" + PlatformText(entry.platform) +
           ", language=" + LanguageText(entry.language) + ")";
}

} // namespace

void OverlayWriter::CheckPlacement(const Entry& entry, const std::string& label) const
{
    // Entries of one name and platform form one language table, in order;
    // a platform seen for the first time goes behind all platforms of the name.
    bool platformKnown = false;
    const Stream* wildcardPlatform = nullptr;
    for (const Stream& earlier : m_streams) {
        if (earlier.name != entry.name) continue;
        if (earlier.platform == WildcardCode && !wildcardPlatform) wildcardPlatform = &earlier;
        if (earlier.platform != entry.platform) continue;
        platformKnown = true;
        if (earlier.language == entry.language)
            throw OverlayPackError(label + " repeats " + earlier.label + ": same name, platform and language");
        if (earlier.language == WildcardCode)
            throw OverlayPackError(label + " could never be found: " + earlier.label +
                                   " matches every language of that name and platform and comes first");
    }
    if (!platformKnown && wildcardPlatform)
        throw OverlayPackError(label + " could never be found: " + wildcardPlatform->label +
                               " matches every platform of that name and comes first");
}

void OverlayWriter::Add(Entry entry)
{
    Stream stream;
    stream.label = Label(m_streams.size(), entry);
    const std::string& label = stream.label;
    if (entry.name.size() > MaxNameLength)
        throw OverlayPackError(label + ": the name is " + std::to_string(entry.name.size()) +
                               " UTF-16 code units long; an overlay name holds at most " + std::to_string(MaxNameLength));
    if (entry.content.size() > Max32)
        throw OverlayPackError(label + ": " + std::to_string(entry.content.size()) +
                               " bytes do not fit the 32-bit size field of a stream");
    CheckPlacement(entry, label);

    stream.unpackedSize = static_cast<uint32_t>(entry.content.size());
    std::vector<uint8_t> compressed;
    if (entry.storage == Storage::Zlib && ShrinksUnderZlib(entry.content, compressed)) {
        stream.stored = std::move(compressed);
    } else {
        if (entry.storage == Storage::Zlib) m_notes.push_back(label + ": zlib does not make it smaller; stored raw");
        stream.stored = std::move(entry.content);
    }
    if (m_streamsEnd + stream.stored.size() > Max32)
        throw OverlayPackError(label + ": the streams would end at overlay offset " +
                               std::to_string(m_streamsEnd + stream.stored.size()) +
                               ", past what a 32-bit offset can address");
    m_streamsEnd += stream.stored.size();
    stream.name = std::move(entry.name);
    stream.platform = entry.platform;
    stream.language = entry.language;
    m_streams.push_back(std::move(stream));
}

std::vector<uint8_t> OverlayWriter::DirectoryBytes(const std::vector<uint32_t>& streamOffsets) const
{
    // Names in the order of their first entry, platforms of a name likewise.
    std::vector<std::u16string> names;
    for (const Stream& stream : m_streams) {
        if (std::find(names.begin(), names.end(), stream.name) == names.end()) names.push_back(stream.name);
    }

    // Name count and descriptors, then per name: its name record, its
    // platform table and the language tables of its platforms.
    std::vector<uint8_t> directory;
    Append32(directory, static_cast<uint32_t>(names.size()));
    directory.resize(4 + 8 * names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        Write32(directory, 4 + 8 * i, static_cast<uint32_t>(directory.size()));
        Append16(directory, static_cast<uint16_t>(names[i].size()));
        for (char16_t unit : names[i]) Append16(directory, unit);

        std::vector<uint32_t> platforms;
        for (const Stream& stream : m_streams) {
            if (stream.name == names[i] && std::find(platforms.begin(), platforms.end(), stream.platform) == platforms.end())
                platforms.push_back(stream.platform);
        }
        const size_t platformTable = directory.size();
        Write32(directory, 8 + 8 * i, static_cast<uint32_t>(platformTable));
        Append32(directory, static_cast<uint32_t>(platforms.size()));
        directory.resize(directory.size() + 8 * platforms.size(), 0);
        for (size_t j = 0; j < platforms.size(); ++j) {
            Write32(directory, platformTable + 4 + 8 * j, platforms[j]);
            Write32(directory, platformTable + 8 + 8 * j, static_cast<uint32_t>(directory.size()));
            const size_t languageCount = directory.size();
            Append32(directory, 0);
            uint32_t count = 0;
            for (size_t k = 0; k < m_streams.size(); ++k) {
                const Stream& stream = m_streams[k];
                if (stream.name != names[i] || stream.platform != platforms[j]) continue;
                Append32(directory, stream.language);
                Append32(directory, streamOffsets[k]);
                Append32(directory, stream.unpackedSize);
                Append32(directory, static_cast<uint32_t>(stream.stored.size()));
                ++count;
            }
            Write32(directory, languageCount, count);
        }
    }
    return directory;
}

std::vector<uint8_t> OverlayWriter::Build(uint64_t overlayStart) const
{
    std::vector<uint32_t> streamOffsets;
    uint64_t offset = HeaderSize;
    for (const Stream& stream : m_streams) {
        streamOffsets.push_back(static_cast<uint32_t>(offset));
        offset += stream.stored.size();
    }

    const std::vector<uint8_t> directory = DirectoryBytes(streamOffsets);
    std::vector<uint8_t> compressed;
    const bool zlibDirectory = m_directoryStorage == Storage::Zlib && ShrinksUnderZlib(directory, compressed);
    const std::vector<uint8_t>& storedDirectory = zlibDirectory ? compressed : directory;

    const uint64_t total = offset + storedDirectory.size();
    if (directory.size() > Max32 || total > Max32)
        throw OverlayPackError("the overlay would be " + std::to_string(total) +
                               " bytes; its 32-bit size field holds at most " + std::to_string(Max32));
    if (overlayStart + total > Max32)
        throw OverlayPackError("the overlay would end at file offset " + std::to_string(overlayStart + total) +
                               "; the installer addresses its streams with 32-bit file offsets");

    std::vector<uint8_t> overlay;
    overlay.reserve(total);
    Append32(overlay, OverlaySignature);
    Append32(overlay, OverlayVersion);
    Append32(overlay, static_cast<uint32_t>(total));
    Append32(overlay, static_cast<uint32_t>(offset));
    Append32(overlay, static_cast<uint32_t>(directory.size()));
    Append32(overlay, static_cast<uint32_t>(storedDirectory.size()));
    for (const Stream& stream : m_streams) overlay.insert(overlay.end(), stream.stored.begin(), stream.stored.end());
    overlay.insert(overlay.end(), storedDirectory.begin(), storedDirectory.end());
    return overlay;
}

} // namespace OverlayPack
