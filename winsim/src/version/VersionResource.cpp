#include "version/VersionResource.h"

#include <cstdint>

#include <windows.h>

#include "image/ImageBytes.h"
#include "image/PeLayout.h"

namespace winsim {

namespace {

const std::uint32_t kRtVersion = 16;
const std::uint32_t kVersionInfoId = 1;
const std::uint32_t kLanguageNeutral = 0;
const std::uint32_t kLanguageUsEnglish = 0x0409;
const std::uint32_t kHighBit = 0x80000000u;

struct SectionHeader {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
};

// The headers a file loaded as data needs: the signatures, the resource
// directory entry and the section table.
class ImageLayout {
public:
    explicit ImageLayout(const ImageBytes& reader) : m_reader(reader) {}

    // False when the file is no PE image.
    bool Load()
    {
        std::uint32_t signature = 0;
        std::uint32_t peOffset = 0;
        if (!m_reader.Read16(0, signature) || signature != PeLayout::DosSignature ||
            !m_reader.Read32(PeLayout::LfanewOffset, peOffset)) {
            return false;
        }
        const std::uint64_t fileHeader = static_cast<std::uint64_t>(peOffset) + PeLayout::FileHeaderOffset;
        std::uint32_t sectionCount = 0;
        std::uint32_t optionalSize = 0;
        if (!m_reader.Read32(peOffset, signature) || signature != PeLayout::PeSignature ||
            !m_reader.Read16(fileHeader + PeLayout::FileNumberOfSections, sectionCount) ||
            !m_reader.Read16(fileHeader + PeLayout::FileSizeOfOptionalHeader, optionalSize)) {
            return false;
        }
        const std::uint64_t optional = fileHeader + PeLayout::FileHeaderSize;
        std::uint32_t magic = 0;
        if (!m_reader.Read16(optional + PeLayout::OptionalMagic, magic)) {
            return false;
        }
        std::uint32_t countField = 0;
        std::uint32_t directories = 0;
        if (magic == PeLayout::MagicPe32) {
            countField = PeLayout::OptionalRvaCount32;
            directories = PeLayout::OptionalBaseSize32;
        } else if (magic == PeLayout::MagicPe32Plus) {
            countField = PeLayout::OptionalRvaCount64;
            directories = PeLayout::OptionalBaseSize64;
        } else {
            return false;
        }
        if (optionalSize < directories) {
            return false;
        }
        std::uint32_t directoryCount = 0;
        if (!m_reader.Read32(optional + countField, directoryCount)) {
            return false;
        }
        // Only entries that the optional header really holds count.
        const std::uint32_t room = (optionalSize - directories) / PeLayout::DirectoryEntrySize;
        if (directoryCount > room) {
            directoryCount = room;
        }
        const std::uint32_t resourceIndex = PeLayout::DirectoryResource;
        if (directoryCount > resourceIndex &&
            !m_reader.Read32(optional + directories + PeLayout::DirectoryEntrySize * resourceIndex, m_resourceRva)) {
            return false;
        }
        const std::uint64_t table = optional + optionalSize;
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            SectionHeader section;
            const std::uint64_t entry = table + std::uint64_t(PeLayout::SectionHeaderSize) * i;
            if (!m_reader.Read32(entry + PeLayout::SectionVirtualAddress, section.virtualAddress) ||
                !m_reader.Read32(entry + PeLayout::SectionSizeOfRawData, section.rawSize) ||
                !m_reader.Read32(entry + PeLayout::SectionPointerToRawData, section.rawPointer)) {
                return false;
            }
            m_sections.push_back(section);
        }
        return true;
    }

    std::uint32_t ResourceRva() const { return m_resourceRva; }

    // The file offset of `count` bytes at `rva`, when one section's raw data
    // holds all of them.
    bool FileOffset(std::uint64_t rva, std::uint64_t count, std::uint64_t& offset) const
    {
        for (const SectionHeader& section : m_sections) {
            if (rva >= section.virtualAddress && count <= section.rawSize &&
                rva - section.virtualAddress <= section.rawSize - count) {
                offset = section.rawPointer + (rva - section.virtualAddress);
                return offset <= m_reader.Size() && count <= m_reader.Size() - offset;
            }
        }
        return false;
    }

    bool Read32(std::uint64_t rva, std::uint32_t& value) const
    {
        std::uint64_t offset = 0;
        return FileOffset(rva, 4, offset) && m_reader.Read32(offset, value);
    }

    bool Read16(std::uint64_t rva, std::uint32_t& value) const
    {
        std::uint64_t offset = 0;
        return FileOffset(rva, 2, offset) && m_reader.Read16(offset, value);
    }

private:
    const ImageBytes& m_reader;
    std::uint32_t m_resourceRva = 0;
    std::vector<SectionHeader> m_sections;
};

struct DirectoryEntry {
    std::uint32_t name;    // an id, or an offset to a name when the high bit is set
    std::uint32_t target;  // a subdirectory when the high bit is set, else a data entry
};

// The entries of the resource directory at `offset` (from the start of the
// resource directory), named ones first as the image lists them.
bool ReadDirectory(const ImageLayout& layout, std::uint32_t offset, std::vector<DirectoryEntry>& entries)
{
    const std::uint64_t directory = static_cast<std::uint64_t>(layout.ResourceRva()) + offset;
    std::uint32_t named = 0;
    std::uint32_t ids = 0;
    if (!layout.Read16(directory + 12, named) || !layout.Read16(directory + 14, ids)) {
        return false;
    }
    for (std::uint32_t i = 0; i < named + ids; ++i) {
        DirectoryEntry entry;
        const std::uint64_t at = directory + 16 + 8ull * i;
        if (!layout.Read32(at, entry.name) || !layout.Read32(at + 4, entry.target)) {
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

const DirectoryEntry* FindId(const std::vector<DirectoryEntry>& entries, std::uint32_t id)
{
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == id) {
            return &entry;
        }
    }
    return nullptr;
}

// The entry the loader takes at one level: the first wanted id present,
// else the first entry.
const DirectoryEntry* Choose(const std::vector<DirectoryEntry>& entries, std::uint32_t first, std::uint32_t second)
{
    if (const DirectoryEntry* entry = FindId(entries, first)) {
        return entry;
    }
    if (const DirectoryEntry* entry = FindId(entries, second)) {
        return entry;
    }
    return entries.empty() ? nullptr : &entries.front();
}

// Below the type: the name level, then the language level.
struct Level {
    std::uint32_t first;
    std::uint32_t second;
    DWORD errorWhenEmpty;
};

const Level kLevels[] = {
    {kVersionInfoId, kVersionInfoId, ERROR_RESOURCE_NAME_NOT_FOUND},
    {kLanguageNeutral, kLanguageUsEnglish, ERROR_RESOURCE_LANG_NOT_FOUND},
};

}  // namespace

VersionResource FindVersionResource(const FileNode& file)
{
    VersionResource result;
    result.error = ERROR_RESOURCE_DATA_NOT_FOUND;
    ImageBytes reader(file);
    ImageLayout layout(reader);
    if (!layout.Load() || layout.ResourceRva() == 0) {
        return result;
    }

    std::vector<DirectoryEntry> types;
    if (!ReadDirectory(layout, 0, types)) {
        return result;
    }
    const DirectoryEntry* type = FindId(types, kRtVersion);
    if (!type) {
        result.error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return result;
    }
    DirectoryEntry chosen = *type;
    for (const Level& level : kLevels) {
        std::vector<DirectoryEntry> entries;
        if (!(chosen.target & kHighBit) || !ReadDirectory(layout, chosen.target & ~kHighBit, entries)) {
            return result;
        }
        const DirectoryEntry* entry = Choose(entries, level.first, level.second);
        if (!entry) {
            result.error = level.errorWhenEmpty;
            return result;
        }
        chosen = *entry;
    }
    if (chosen.target & kHighBit) {
        return result;  // a directory where the data entry belongs
    }

    const std::uint64_t dataEntry = static_cast<std::uint64_t>(layout.ResourceRva()) + chosen.target;
    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t offset = 0;
    if (!layout.Read32(dataEntry, dataRva) || !layout.Read32(dataEntry + 4, dataSize) ||
        !layout.FileOffset(dataRva, dataSize, offset)) {
        return result;
    }
    result.data.resize(dataSize);
    if (dataSize != 0 && !reader.Bytes(offset, dataSize, result.data.data())) {
        result.data.clear();
        return result;
    }
    result.error = 0;
    return result;
}

}  // namespace winsim
