// Writes exact PE32 and PE32+ images for tests, so that every rule that reads
// an image can be exercised on bytes the test controls.
//
// Usage:
//     TestSupport::PeBuilder builder(TestSupport::PeBuilder::Format::Pe32Plus);
//     builder.SetOsVersion(5, 2).SetSubsystem(TestSupport::PeBuilder::SubsystemNative);
//     size_t text = builder.AddSection({".text", PeBuilder::SectionCode, code});
//     builder.AddRelocationSection({{text, 0x10, PeBuilder::RelocDir64}});
//     builder.AddImportSection({{"ntoskrnl.exe", {"IoCreateDevice"}}});
//     builder.AddVersionResource(versionInfo);
//     TestSupport::PeBuilder::Image image = builder.Build();
//
// Layout of a built file, in this order: DOS header (and a zeroed stub up to
// the PE header offset), PE signature, file header, optional header with its
// data directories, section table, padding to SizeOfHeaders; each section's
// raw data in table order at file-aligned offsets; the COFF symbol table (when
// asked for); the overlay bytes (when given); the certificate (when given),
// 8-byte aligned. Sections are laid out contiguously in memory: the first at
// SizeOfHeaders rounded up to the section alignment, each next one at the
// previous VirtualAddress + VirtualSize rounded up to the section alignment.
//
// Fields the builder computes (unless a setter fixes them): NumberOfSections,
// SizeOfOptionalHeader, SizeOfCode, SizeOfInitializedData,
// SizeOfUninitializedData, BaseOfCode, BaseOfData, SizeOfImage,
// SizeOfHeaders, CheckSum (the Windows image checksum over the final file)
// and the data directories of generated sections. Nothing is validated: a
// test may ask for any combination, including broken ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class PeBuilder {
public:
    enum class Format { Pe32, Pe32Plus };

    // File header Machine values.
    static constexpr uint16_t MachineI386 = 0x014C;
    static constexpr uint16_t MachineAmd64 = 0x8664;
    static constexpr uint16_t MachineIa64 = 0x0200;

    // Optional header Magic values.
    static constexpr uint16_t MagicPe32 = 0x010B;
    static constexpr uint16_t MagicPe32Plus = 0x020B;

    // Subsystem values.
    static constexpr uint16_t SubsystemNative = 1;
    static constexpr uint16_t SubsystemWindowsGui = 2;
    static constexpr uint16_t SubsystemWindowsCui = 3;

    // Section characteristics of common sections; combine with the flags.
    static constexpr uint32_t SectionCode = 0x60000020;              // code, execute, read
    static constexpr uint32_t SectionReadOnlyData = 0x40000040;      // initialized data, read
    static constexpr uint32_t SectionWritableData = 0xC0000040;      // initialized data, read, write
    static constexpr uint32_t SectionUninitializedData = 0xC0000080; // uninitialized data, read, write
    static constexpr uint32_t SectionFlagDiscardable = 0x02000000;
    static constexpr uint32_t SectionFlagWrite = 0x80000000;

    // Data directory indices.
    static constexpr unsigned DirectoryImport = 1;
    static constexpr unsigned DirectoryResource = 2;
    static constexpr unsigned DirectoryCertificate = 4;
    static constexpr unsigned DirectoryBaseRelocation = 5;
    static constexpr unsigned DirectoryImportAddressTable = 12;

    // Base relocation types.
    static constexpr uint8_t RelocAbsolute = 0;
    static constexpr uint8_t RelocHighLow = 3;
    static constexpr uint8_t RelocDir64 = 10;

    struct Section {
        Section() = default;
        Section(std::string name_, uint32_t characteristics_, std::vector<uint8_t> data_,
                std::optional<uint32_t> virtualSize_ = std::nullopt, std::optional<uint32_t> rawSize_ = std::nullopt)
            : name(std::move(name_)), characteristics(characteristics_), data(std::move(data_)),
              virtualSize(virtualSize_), rawSize(rawSize_)
        {
        }

        // Up to 8 bytes; a name of exactly 8 bytes has no terminating zero.
        std::string name;
        uint32_t characteristics = SectionReadOnlyData;
        // The raw data; zero-padded (or cut) to the raw size in the file.
        std::vector<uint8_t> data;
        // VirtualSize; default: the size of data.
        std::optional<uint32_t> virtualSize;
        // SizeOfRawData; default: the size of data rounded up to the file
        // alignment. A raw size of 0 also gives PointerToRawData 0.
        std::optional<uint32_t> rawSize;
    };

    // One base relocation: a field at an offset inside a section.
    struct Relocation {
        size_t section;
        uint32_t offset;
        uint8_t type;
    };

    // One imported module and the functions imported by name from it.
    struct ImportedModule {
        std::string module;
        std::vector<std::string> functions;
    };

    // Contents of an RT_VERSION resource.
    struct VersionInfo {
        // Packed as major<<48 | minor<<32 | build<<16 | revision.
        uint64_t fileVersion = 0;
        uint64_t productVersion = 0;
        uint32_t fileFlagsMask = 0x3F;
        uint32_t fileFlags = 0;            // VS_FF_DEBUG 0x01, VS_FF_PRIVATEBUILD 0x08, VS_FF_SPECIALBUILD 0x20, ...
        uint32_t fileOs = 0x00040004;      // VOS_NT_WINDOWS32
        uint32_t fileType = 1;             // VFT_APP; VFT_DRV is 3
        uint32_t fileSubtype = 0;          // VFT2_DRV_SYSTEM is 7 for drivers
        uint16_t language = 0x0409;        // resource language and StringFileInfo table
        // StringFileInfo entries (ASCII), e.g. {"FileDescription", "..."}; none: no StringFileInfo.
        std::vector<std::pair<std::string, std::string>> strings;
    };

    // Where things ended up in a built file.
    struct SectionPlacement {
        uint32_t virtualAddress;
        uint32_t virtualSize;
        uint32_t pointerToRawData;
        uint32_t sizeOfRawData;
    };

    struct Image {
        std::vector<uint8_t> bytes;
        uint32_t peHeaderOffset = 0;        // the "PE\0\0" signature
        uint32_t fileHeaderOffset = 0;      // peHeaderOffset + 4
        uint32_t optionalHeaderOffset = 0;  // fileHeaderOffset + 20
        uint32_t dataDirectoryOffset = 0;   // optional header + 96 (PE32) or + 112 (PE32+)
        uint32_t sectionTableOffset = 0;
        uint32_t sizeOfHeaders = 0;
        std::vector<SectionPlacement> sections;
        uint32_t sectionsEnd = 0;           // end of the last raw data: where an overlay starts
        uint32_t symbolTableOffset = 0;     // 0: none
        uint32_t overlayOffset = 0;         // where the overlay bytes start (== file end when none)
        uint32_t certificateOffset = 0;     // 0: none
    };

    explicit PeBuilder(Format format = Format::Pe32Plus);

    // Changes the optional-header layout; the Magic written follows it unless SetMagic fixes it.
    PeBuilder& SetFormat(Format format);
    // Writes any Magic value while keeping the layout of the format.
    PeBuilder& SetMagic(uint16_t magic);
    PeBuilder& SetMachine(uint16_t machine);
    PeBuilder& SetFileCharacteristics(uint16_t characteristics);
    PeBuilder& SetTimeDateStamp(uint32_t stamp);
    // e_lfanew; at least 64. The bytes between 64 and it are zero.
    PeBuilder& SetPeHeaderOffset(uint32_t offset);
    PeBuilder& SetOsVersion(uint16_t major, uint16_t minor);
    PeBuilder& SetImageVersion(uint16_t major, uint16_t minor);
    PeBuilder& SetSubsystemVersion(uint16_t major, uint16_t minor);
    PeBuilder& SetSubsystem(uint16_t subsystem);
    PeBuilder& SetDllCharacteristics(uint16_t characteristics);
    PeBuilder& SetImageBase(uint64_t imageBase);
    PeBuilder& SetAlignment(uint32_t sectionAlignment, uint32_t fileAlignment);
    PeBuilder& SetEntryPoint(uint32_t rva);
    // Fixes the CheckSum field; by default it is computed over the final file.
    PeBuilder& SetChecksum(uint32_t checksum);
    // NumberOfRvaAndSizes; SizeOfOptionalHeader follows it. Default 16.
    PeBuilder& SetDirectoryCount(uint32_t count);
    // A data directory entry as written; generated sections overwrite theirs.
    PeBuilder& SetDataDirectory(unsigned index, uint32_t rva, uint32_t size);

    // Appends a section; returns its index in the section table.
    size_t AddSection(Section section);
    // A ".reloc" section holding the relocations (one block per 4 KiB page,
    // opened whenever the page changes, padded with RelocAbsolute entries to
    // a 4-byte size) and data directory 5 over it. Not discardable by
    // default: readers of this project refuse a discardable section over the
    // relocation directory.
    size_t AddRelocationSection(std::vector<Relocation> relocations, uint32_t characteristics = SectionReadOnlyData,
                                std::string name = ".reloc");
    // An ".idata" section: import descriptors (data directory 1), lookup
    // tables, one import address table block (data directory 12), hint/name
    // entries and module names. Thunks are 4 bytes (PE32) or 8 (PE32+).
    size_t AddImportSection(std::vector<ImportedModule> modules, uint32_t characteristics = SectionReadOnlyData,
                            std::string name = ".idata");
    // An ".rsrc" section with one RT_VERSION resource (id 1, the info's
    // language) holding VS_VERSIONINFO, and data directory 2 over it.
    size_t AddVersionResource(VersionInfo info, uint32_t characteristics = SectionReadOnlyData,
                              std::string name = ".rsrc");

    // A COFF symbol table of count 18-byte records (named sym0, sym1, ...)
    // and an empty string table, written right after the last section's raw
    // data; PointerToSymbolTable and NumberOfSymbols point at it.
    PeBuilder& SetCoffSymbolTable(uint32_t count);
    // Bytes after the sections (and symbol table): an overlay.
    PeBuilder& SetOverlay(std::vector<uint8_t> bytes);
    // A WIN_CERTIFICATE (revision 0x200, the given type, these bytes) at the
    // end of the file and data directory 4 (file offset, size) over it.
    PeBuilder& SetCertificate(std::vector<uint8_t> content, uint16_t certificateType = 0x0002);

    // VirtualAddress the section at this index gets with the sections added so far.
    uint32_t SectionRva(size_t index) const;

    Image Build() const;
    std::vector<uint8_t> Bytes() const { return Build().bytes; }

private:
    struct DirectoryValue {
        unsigned index;
        uint32_t rva;
        uint32_t size;
    };
    struct Generated {
        std::vector<uint8_t> bytes;
        std::vector<DirectoryValue> directories; // rva relative to the section
    };
    // Builds a section's contents once its own RVA and those of all sections are known.
    using Generator = std::function<Generated(uint32_t sectionRva, const std::vector<uint32_t>& sectionRvas)>;

    struct SectionEntry {
        Section section;
        Generator generator; // empty for plain sections
    };
    struct Resolved {
        std::vector<Section> sections;
        std::vector<DirectoryValue> directories;
    };

    bool IsPe32Plus() const { return m_format == Format::Pe32Plus; }
    uint32_t OptionalHeaderSize() const;
    uint32_t HeadersSize() const;
    // Generated contents depend on RVAs, which depend on contents' sizes;
    // sizes never depend on RVAs, so resolving twice settles both.
    Resolved Resolve(const std::vector<uint32_t>& rvas) const;
    std::vector<uint32_t> LayoutRvas(const std::vector<Section>& sections) const;
    Resolved ResolveWithLayout(std::vector<uint32_t>& rvas) const;

    Format m_format;
    std::optional<uint16_t> m_magic;
    uint16_t m_machine;
    uint16_t m_fileCharacteristics;
    uint32_t m_timeDateStamp = 0;
    uint32_t m_peHeaderOffset = 0x80;
    uint16_t m_osVersion[2];
    uint16_t m_imageVersion[2] = {0, 0};
    uint16_t m_subsystemVersion[2];
    uint16_t m_subsystem = SubsystemWindowsGui;
    uint16_t m_dllCharacteristics = 0;
    uint64_t m_imageBase;
    uint32_t m_sectionAlignment = 0x1000;
    uint32_t m_fileAlignment = 0x200;
    uint32_t m_entryPoint = 0;
    std::optional<uint32_t> m_checksum;
    uint32_t m_directoryCount = 16;
    std::vector<std::pair<uint32_t, uint32_t>> m_directories; // by index, as set
    std::vector<SectionEntry> m_sections;
    std::optional<uint32_t> m_symbolCount;
    std::vector<uint8_t> m_overlay;
    std::optional<std::vector<uint8_t>> m_certificate;
    uint16_t m_certificateType = 0x0002;
};

} // namespace TestSupport
