/*
 * Builds overlay images byte by byte for the reader tests and turns reader exceptions into values
 * the tests can compare. MinimalOverlay writes the fixed single-entry layout at offsets computed
 * by hand. CraftOverlay groups arbitrary entries by name and platform and appends their streams
 * after a 24-byte header. It then appends the directory and fills the header last, once the sizes
 * are known. PlainPe and WithOverlay place an overlay right after a PE image's section data, and
 * every multi-byte field is little-endian, written in place by Put16/Put32 or at the end by
 * Append16/Append32. FailureOf runs an action and records the class, message, raiser and trace of
 * any LBaseException it throws.
 */
#include "OverlayReaderSupport.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include "base/LUnicodeStringException.h"
#include "base/TypeName.h"
#include "support/AppTest.h"
#include "support/PeBuilder.h"

namespace OverlayTests {

namespace {

// Grows the buffer by two bytes, low byte first; unlike Put16 it needs no room reserved
// beforehand.
void Append16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Appends four bytes little-endian: 0x01020304 becomes 04 03 02 01.
void Append32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Cuts sizes to 32 bits, the width of every size and offset field this file writes.
uint32_t Size32(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

} // namespace

// For name length L and stream length n: a 24-byte header, the stream at 24, then a directory of
// 46 + 2L bytes at 24 + n whose offsets count from the directory's own first byte. Name "abc" and
// stream "hello" (L = 3, n = 5) give a 52-byte directory at 29 and 80 bytes in all.
Bytes MinimalOverlay(const std::u16string& name, const Bytes& stream)
{
    const uint32_t L = static_cast<uint32_t>(name.size()), n = static_cast<uint32_t>(stream.size());
    Bytes overlay(70 + n + 2 * L, 0);
    Put32(overlay, 0, 0x204C564F);
    Put32(overlay, 4, 2);
    Put32(overlay, 8, 70 + n + 2 * L);
    Put32(overlay, 12, 24 + n);
    // Unpacked and packed directory sizes are equal because the directory is stored raw.
    Put32(overlay, 16, 46 + 2 * L);
    Put32(overlay, 20, 46 + 2 * L);
    std::copy(stream.begin(), stream.end(), overlay.begin() + 24);
    const size_t d = 24 + n;
    // One name, then its descriptor: the name record at directory offset 12 and the platform table
    // at 14 + 2L, just past the UTF-16 name.
    Put32(overlay, d, 1);
    Put32(overlay, d + 4, 12);
    Put32(overlay, d + 8, 14 + 2 * L);
    Put16(overlay, d + 12, static_cast<uint16_t>(L));
    for (uint32_t i = 0; i < L; ++i) Put16(overlay, d + 14 + 2 * i, name[i]);
    // Platform table: one platform, the wildcard code, whose language table follows 12 bytes later
    // at 26 + 2L.
    Put32(overlay, d + 14 + 2 * L, 1);
    Put32(overlay, d + 18 + 2 * L, Wildcard);
    Put32(overlay, d + 22 + 2 * L, 26 + 2 * L);
    // Language table: one wildcard language whose stream starts at overlay offset 24, with
    // unpacked and packed size both n, so the stream is raw.
    Put32(overlay, d + 26 + 2 * L, 1);
    Put32(overlay, d + 30 + 2 * L, Wildcard);
    Put32(overlay, d + 34 + 2 * L, 24);
    Put32(overlay, d + 38 + 2 * L, n);
    Put32(overlay, d + 42 + 2 * L, n);
    return overlay;
}

Bytes CraftOverlay(const std::vector<CraftedEntry>& entries, bool zlibDirectory)
{
    // The 24 header bytes stay zero until the end, when the total size and directory offset are
    // known.
    Bytes overlay(24, 0);
    // streamOffsets[i] is entry i's offset from the overlay's first byte; streams follow each
    // other in the given order without padding, so the first is at 24.
    std::vector<uint32_t> streamOffsets;
    for (const CraftedEntry& entry : entries) {
        streamOffsets.push_back(Size32(overlay));
        overlay.insert(overlay.end(), entry.stored.begin(), entry.stored.end());
    }

    struct Platform {
        uint32_t code;
        std::vector<size_t> entries;
    };
    struct Name {
        std::u16string text;
        std::vector<Platform> platforms;
    };
    // Grouping keeps first-appearance order: entries A/x64, B/x64, A/x86 give names A then B, with
    // A's platforms x64 then x86. Repeated name/platform/language triples are all kept, in order.
    std::vector<Name> names;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto name = std::find_if(names.begin(), names.end(), [&](const Name& n) { return n.text == entries[i].name; });
        if (name == names.end()) name = names.insert(names.end(), Name{entries[i].name, {}});
        auto platform = std::find_if(name->platforms.begin(), name->platforms.end(),
                                     [&](const Platform& p) { return p.code == entries[i].platform; });
        if (platform == name->platforms.end()) platform = name->platforms.insert(name->platforms.end(), Platform{entries[i].platform, {}});
        platform->entries.push_back(i);
    }

    Bytes directory;
    Append32(directory, static_cast<uint32_t>(names.size()));
    // Reserves one 8-byte descriptor per name (record offset, platform table offset), filled in as
    // each record is appended after the table.
    directory.resize(4 + 8 * names.size());
    for (size_t n = 0; n < names.size(); ++n) {
        // Put32 needs the slot to exist, which the resize above ensures; Size32 here is where this
        // name's record is about to begin.
        Put32(directory, 4 + 8 * n, Size32(directory));
        Append16(directory, static_cast<uint16_t>(names[n].text.size()));
        for (char16_t unit : names[n].text) Append16(directory, unit);
        const uint32_t table = Size32(directory);
        Put32(directory, 8 + 8 * n, table);
        Append32(directory, static_cast<uint32_t>(names[n].platforms.size()));
        // Same pattern one level down: 8 bytes per platform (code, language table offset) are
        // reserved before the language tables are appended.
        directory.resize(directory.size() + 8 * names[n].platforms.size());
        for (size_t p = 0; p < names[n].platforms.size(); ++p) {
            const Platform& platform = names[n].platforms[p];
            Put32(directory, table + 4 + 8 * p, platform.code);
            Put32(directory, table + 8 + 8 * p, Size32(directory));
            Append32(directory, static_cast<uint32_t>(platform.entries.size()));
            // Each language record is 16 bytes: language, stream offset within the overlay,
            // unpacked size, stored size.
            for (size_t index : platform.entries) {
                Append32(directory, entries[index].language);
                Append32(directory, streamOffsets[index]);
                Append32(directory, entries[index].unpackedSize);
                Append32(directory, Size32(entries[index].stored));
            }
        }
    }

    // Fields 16 and 20 get the unpacked and stored directory sizes, so a raw directory always has
    // them equal.
    const Bytes stored = zlibDirectory ? Compress(directory) : directory;
    const uint32_t directoryOffset = Size32(overlay);
    overlay.insert(overlay.end(), stored.begin(), stored.end());
    Put32(overlay, 0, 0x204C564F);
    Put32(overlay, 4, 2);
    // Written after the directory is appended, so the total covers header, streams and directory
    // but none of the bytes WithOverlay may add after it.
    Put32(overlay, 8, Size32(overlay));
    Put32(overlay, 12, directoryOffset);
    Put32(overlay, 16, Size32(directory));
    Put32(overlay, 20, Size32(stored));
    return overlay;
}

CraftedEntry RawEntry(std::u16string name, uint32_t platform, uint32_t language, Bytes content)
{
    // The size is taken before content is moved into the entry.
    const uint32_t size = Size32(content);
    return {std::move(name), platform, language, std::move(content), size};
}

CraftedEntry ZlibEntry(std::u16string name, uint32_t platform, uint32_t language, const Bytes& content)
{
    return {std::move(name), platform, language, Compress(content), Size32(content)};
}

Bytes Compress(const Bytes& bytes)
{
    // compressBound gives the largest possible output, so a single compress call suffices; size
    // then holds the real length and the buffer is trimmed to it. EXPECT_EQ only records a
    // failure, so a failed compress still returns bytes.
    uLongf size = compressBound(bytes.size());
    Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, bytes.data(), bytes.size()), Z_OK);
    packed.resize(size);
    return packed;
}

Bytes Compressible(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    // Runs of 7 equal bytes stepping through 13 values: seed 1 gives 1 for i 0..6, 2 for i 7..13,
    // and wraps to 0 after 12.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 7 + seed) % 13);
    return bytes;
}

Bytes PlainPe()
{
    TestSupport::PeBuilder builder;
    builder.AddSection({".text", TestSupport::PeBuilder::SectionCode, Bytes(0x100, 0xC3)});
    const TestSupport::PeBuilder::Image image = builder.Build();
    // Checks that the section data end exactly at PlainPeOverlayStart, the overlay start every
    // reader test expects.
    EXPECT_EQ(image.sectionsEnd, PlainPeOverlayStart);
    return image.bytes;
}

Bytes WithOverlay(const Bytes& overlay, const Bytes& trailing)
{
    Bytes file = PlainPe();
    file.insert(file.end(), overlay.begin(), overlay.end());
    file.insert(file.end(), trailing.begin(), trailing.end());
    return file;
}

void Put16(Bytes& bytes, size_t offset, uint16_t value)
{
    // at() throws std::out_of_range instead of writing past the end, so the offset must lie inside
    // bytes already allocated.
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

Bytes ToBytes(const LBuffer& buffer)
{
    return Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

const LanguageOverlay& StoredEntry(const OverlayContent& content, const std::u16string& name, uint32_t platform,
                                   uint32_t language)
{
    // Walks names, then platforms, then languages, comparing codes for plain equality and
    // returning the first match; a wildcard matches only a stored wildcard here, unlike the
    // reader's lookup.
    const OverlayContent::NameArray& names = content.GetNames();
    for (unsigned int n = 0; n < names.Length(); ++n) {
        if (Text(names[n]->GetName()) != name) continue;
        const NameOverlay::PlatformArray& platforms = names[n]->GetPlatforms();
        for (unsigned int p = 0; p < platforms.Length(); ++p) {
            if (platforms[p]->GetPlatform() != platform) continue;
            const PlatformOverlay::LanguageArray& languages = platforms[p]->GetLanguages();
            for (unsigned int l = 0; l < languages.Length(); ++l) {
                if (languages[l]->GetLanguage() == language) return *languages[l];
            }
        }
    }
    ADD_FAILURE() << "no entry stored for " << TestSupport::Narrow(name) << ", " << platform << ", " << language;
    // The throw is needed because there is no reference to return; it also ends the calling test
    // at this point.
    throw std::runtime_error("entry missing");
}

uint32_t StreamOffset(const OverlayContent& content, const LanguageOverlay& entry)
{
    // Stream positions are file offsets; subtracting the overlay start gives the offset inside the
    // overlay, e.g. PlainPeOverlayStart + 24 gives 24.
    return entry.GetStreamPosition() - content.GetOverlayStart();
}

Failure FailureOf(const std::function<void()>& action)
{
    // A default Failure has raised false and empty fields, which is what a non-throwing action
    // yields; exceptions not derived from LBaseException pass through.
    Failure failure;
    try {
        action();
    } catch (const LBaseException& raised) {
        failure.raised = true;
        char type[256];
        // The type name is kept only when its returned length is below the 256-byte buffer;
        // otherwise type stays empty.
        if (GetReadableTypeName(typeid(raised), type, sizeof type) < sizeof type) failure.type = type;
        // Only LUnicodeStringException carries a message here; for any other class message stays
        // empty.
        if (const auto* described = dynamic_cast<const LUnicodeStringException*>(&raised)) {
            failure.message = TestSupport::Narrow(Text(described->GetMessage()));
        }
        // A null signature is recorded as an empty string.
        failure.signature = raised.GetSignature() ? raised.GetSignature() : "";
        failure.line = raised.GetLine();
        // Entries are copied in list order from the first, which the tests expect to be innermost
        // first.
        for (const LTraceEntry* entry = raised.GetFirstTrace(); entry; entry = entry->next)
            failure.trace.emplace_back(entry->signature, entry->line);
    }
    return failure;
}

} // namespace OverlayTests
