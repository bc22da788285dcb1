// Field offsets of the PE headers and little-endian loads: the headers are
// read as bytes, so no structure packing or alignment is assumed.
#pragma once

#include <cstdint>

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {
namespace PeLayout {

enum : std::uint32_t {
    DosHeaderSize = 64,
    DosSignature = 0x5A4D,  // "MZ"
    LfanewOffset = 0x3C,
    PeSignature = 0x00004550,  // "PE\0\0"

    // File header, after the 4-byte PE signature.
    FileHeaderSize = 20,
    FileNumberOfSections = 2,
    FileSizeOfOptionalHeader = 16,

    // Optional header.
    MagicPe32 = 0x10B,
    MagicPe32Plus = 0x20B,
    OptionalBaseSize32 = 96,
    OptionalBaseSize64 = 112,
    OptionalImageBase32 = 28,
    OptionalImageBase64 = 24,
    OptionalSectionAlignment = 32,
    OptionalFileAlignment = 36,
    OptionalRvaCount32 = 92,
    OptionalRvaCount64 = 108,
    DirectoryImport = 1,
    DirectoryBaseRelocation = 5,

    // Section header.
    SectionHeaderSize = 40,
    SectionVirtualSize = 8,
    SectionVirtualAddress = 12,
    SectionSizeOfRawData = 16,
    SectionPointerToRawData = 20,
    SectionCharacteristics = 36,
    MaxSections = 96,

    ScnMemDiscardable = 0x02000000,
    ScnMemWrite = 0x80000000,
};

// The signature record's section: exactly these eight bytes, no terminator.
const char SignatureSectionName[8] = {'.', 'l', 'i', 's', 'i', 'g', 'n', '2'};
// Sections whose name starts with this are never part of the signed bytes.
const unsigned int SignaturePrefixLength = 7;

inline std::uint16_t Load16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Load32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

inline std::uint64_t Load64(const unsigned char* p)
{
    return std::uint64_t(Load32(p)) | (std::uint64_t(Load32(p + 4)) << 32);
}

// The fields of one 40-byte section header.
struct SectionFields {
    std::uint32_t virtualSize;
    std::uint32_t virtualAddress;
    std::uint32_t sizeOfRawData;
    std::uint32_t pointerToRawData;
    std::uint32_t characteristics;
};

inline SectionFields ReadSection(const unsigned char* table, std::uint32_t index)
{
    const unsigned char* s = table + index * SectionHeaderSize;
    return SectionFields{Load32(s + SectionVirtualSize), Load32(s + SectionVirtualAddress),
                         Load32(s + SectionSizeOfRawData), Load32(s + SectionPointerToRawData),
                         Load32(s + SectionCharacteristics)};
}

inline std::uint64_t RoundUp(std::uint64_t value, std::uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace PeLayout
}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
