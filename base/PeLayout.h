// Field offsets of the PE headers, for every reader of images in the product
// and its tools. The headers are read as bytes (base/LittleEndian.h), so no
// structure packing or alignment is assumed; each reader checks its own
// bounds before it loads a field.
#pragma once

#include <cstdint>

#include "base/LittleEndian.h"

namespace LCommon {
namespace PeLayout {

enum : std::uint32_t {
    DosHeaderSize = 64,
    DosSignature = 0x5A4D,  // "MZ"
    LfanewOffset = 0x3C,
    PeSignature = 0x00004550,  // "PE\0\0"

    // File header, after the 4-byte PE signature.
    FileHeaderOffset = 4,
    FileHeaderSize = 20,
    FileMachine = 0,
    FileNumberOfSections = 2,
    FilePointerToSymbolTable = 8,
    FileSizeOfOptionalHeader = 16,
    MachineI386 = 0x014C,
    MachineAmd64 = 0x8664,
    MachineIa64 = 0x0200,

    // Optional header, after the file header.
    OptionalHeaderOffset = FileHeaderOffset + FileHeaderSize,
    OptionalMagic = 0,
    MagicPe32 = 0x10B,
    MagicPe32Plus = 0x20B,
    OptionalBaseSize32 = 96,
    OptionalBaseSize64 = 112,
    OptionalImageBase32 = 28,
    OptionalImageBase64 = 24,
    OptionalSectionAlignment = 32,
    OptionalFileAlignment = 36,
    // Both forms keep the operating-system version here.
    OptionalMajorOsVersion = 40,
    OptionalMinorOsVersion = 42,
    OptionalRvaCount32 = 92,
    OptionalRvaCount64 = 108,
    // Data directories follow the base part: an RVA (a file offset for the
    // certificate table) and a size each.
    DirectoryEntrySize = 8,
    StandardDirectoryCount = 16,
    DirectoryImport = 1,
    DirectoryCertificate = 4,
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
}  // namespace LCommon
