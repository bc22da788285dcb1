// Field offsets of the PE headers that the simulated loader, version.dll and
// the process starter read. winsim keeps its own copy: it is the platform,
// and links nothing of the product it runs.
#pragma once

#include <cstdint>

#include <winsim/ImageMachine.h>

namespace winsim {
namespace PeLayout {

enum : std::uint32_t {
    DosSignature = 0x5A4D,  // "MZ"
    LfanewOffset = 0x3C,
    PeSignature = 0x00004550,  // "PE\0\0"

    // File header, after the 4-byte PE signature.
    FileHeaderOffset = 4,
    FileHeaderSize = 20,
    FileMachine = 0,
    FileNumberOfSections = 2,
    FileSizeOfOptionalHeader = 16,
    FileCharacteristics = 18,
    MachineI386 = ImageMachine::I386,
    MachineIa64 = ImageMachine::Ia64,
    MachineAmd64 = ImageMachine::Amd64,
    CharacteristicsDll = 0x2000,

    // Optional header, after the file header.
    OptionalHeaderOffset = FileHeaderOffset + FileHeaderSize,
    OptionalMagic = 0,
    MagicPe32 = 0x10B,
    MagicPe32Plus = 0x20B,
    // Both forms keep these at the same place.
    OptionalMajorOsVersion = 40,
    OptionalMinorOsVersion = 42,
    OptionalSubsystem = 68,
    SubsystemWindowsGui = 2,
    SubsystemWindowsConsole = 3,
    OptionalRvaCount32 = 92,
    OptionalRvaCount64 = 108,
    OptionalBaseSize32 = 96,
    OptionalBaseSize64 = 112,
    DirectoryEntrySize = 8,
    DirectoryResource = 2,

    // Section header.
    SectionHeaderSize = 40,
    SectionVirtualAddress = 12,
    SectionSizeOfRawData = 16,
    SectionPointerToRawData = 20,
};

}  // namespace PeLayout
}  // namespace winsim
