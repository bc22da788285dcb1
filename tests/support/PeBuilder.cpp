#include "support/PeBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace TestSupport {

namespace {

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    // Broken alignments are allowed in tests; they simply do not align.
    if (alignment == 0) return value;
    return (value + alignment - 1) / alignment * alignment;
}

void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Append16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.resize(bytes.size() + 2);
    Put16(bytes, bytes.size() - 2, value);
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

void PadTo(std::vector<uint8_t>& bytes, uint32_t alignment)
{
    bytes.resize(AlignUp(static_cast<uint32_t>(bytes.size()), alignment), 0);
}

// One node of a version resource: header, key, value, children, each part
// starting on a 32-bit boundary; wLength excludes the trailing padding.
std::vector<uint8_t> VersionBlock(const std::string& key, uint16_t type, uint16_t valueLength,
                                  const std::vector<uint8_t>& value, const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> block(6, 0);
    for (char c : key) Append16(block, static_cast<uint8_t>(c));
    Append16(block, 0);
    PadTo(block, 4);
    block.insert(block.end(), value.begin(), value.end());
    for (const std::vector<uint8_t>& child : children) {
        PadTo(block, 4);
        block.insert(block.end(), child.begin(), child.end());
    }
    Put16(block, 0, static_cast<uint16_t>(block.size()));
    Put16(block, 2, valueLength);
    Put16(block, 4, type);
    return block;
}

std::vector<uint8_t> Utf16Z(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (char c : text) Append16(bytes, static_cast<uint8_t>(c));
    Append16(bytes, 0);
    return bytes;
}

std::vector<uint8_t> VersionInfoBytes(const PeBuilder::VersionInfo& info)
{
    std::vector<uint8_t> fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, static_cast<uint32_t>(info.fileVersion >> 32));
    Put32(fixed, 12, static_cast<uint32_t>(info.fileVersion));
    Put32(fixed, 16, static_cast<uint32_t>(info.productVersion >> 32));
    Put32(fixed, 20, static_cast<uint32_t>(info.productVersion));
    Put32(fixed, 24, info.fileFlagsMask);
    Put32(fixed, 28, info.fileFlags);
    Put32(fixed, 32, info.fileOs);
    Put32(fixed, 36, info.fileType);
    Put32(fixed, 40, info.fileSubtype);

    const uint16_t unicodeCodePage = 1200;
    std::vector<std::vector<uint8_t>> children;
    if (!info.strings.empty()) {
        std::vector<std::vector<uint8_t>> strings;
        for (const auto& entry : info.strings) {
            std::vector<uint8_t> value = Utf16Z(entry.second);
            strings.push_back(VersionBlock(entry.first, 1, static_cast<uint16_t>(value.size() / 2), value, {}));
        }
        char table[9];
        std::snprintf(table, sizeof table, "%04X%04X", info.language, unicodeCodePage);
        children.push_back(VersionBlock("StringFileInfo", 1, 0, {}, {VersionBlock(table, 1, 0, {}, strings)}));
    }
    std::vector<uint8_t> translation(4, 0);
    Put16(translation, 0, info.language);
    Put16(translation, 2, unicodeCodePage);
    children.push_back(VersionBlock("VarFileInfo", 1, 0, {}, {VersionBlock("Translation", 0, 4, translation, {})}));
    return VersionBlock("VS_VERSION_INFO", 0, 52, fixed, children);
}

} // namespace

PeBuilder::PeBuilder(Format format)
    : m_format(format)
{
    SetFormat(format);
    m_directories.resize(16, {0, 0});
}

PeBuilder& PeBuilder::SetFormat(Format format)
{
    m_format = format;
    if (IsPe32Plus()) {
        m_machine = MachineAmd64;
        m_fileCharacteristics = 0x0022; // executable, large address aware
        m_imageBase = 0x140000000ULL;
        m_osVersion[0] = m_subsystemVersion[0] = 5;
        m_osVersion[1] = m_subsystemVersion[1] = 2;
    } else {
        m_machine = MachineI386;
        m_fileCharacteristics = 0x0102; // executable, 32-bit machine
        m_imageBase = 0x400000;
        m_osVersion[0] = m_subsystemVersion[0] = 5;
        m_osVersion[1] = m_subsystemVersion[1] = 0;
    }
    return *this;
}

PeBuilder& PeBuilder::SetMagic(uint16_t magic) { m_magic = magic; return *this; }
PeBuilder& PeBuilder::SetMachine(uint16_t machine) { m_machine = machine; return *this; }
PeBuilder& PeBuilder::SetFileCharacteristics(uint16_t value) { m_fileCharacteristics = value; return *this; }
PeBuilder& PeBuilder::SetTimeDateStamp(uint32_t stamp) { m_timeDateStamp = stamp; return *this; }
PeBuilder& PeBuilder::SetPeHeaderOffset(uint32_t offset) { m_peHeaderOffset = offset; return *this; }

PeBuilder& PeBuilder::SetOsVersion(uint16_t major, uint16_t minor)
{
    m_osVersion[0] = major;
    m_osVersion[1] = minor;
    return *this;
}

PeBuilder& PeBuilder::SetImageVersion(uint16_t major, uint16_t minor)
{
    m_imageVersion[0] = major;
    m_imageVersion[1] = minor;
    return *this;
}

PeBuilder& PeBuilder::SetSubsystemVersion(uint16_t major, uint16_t minor)
{
    m_subsystemVersion[0] = major;
    m_subsystemVersion[1] = minor;
    return *this;
}

PeBuilder& PeBuilder::SetSubsystem(uint16_t subsystem) { m_subsystem = subsystem; return *this; }
PeBuilder& PeBuilder::SetDllCharacteristics(uint16_t value) { m_dllCharacteristics = value; return *this; }
PeBuilder& PeBuilder::SetImageBase(uint64_t imageBase) { m_imageBase = imageBase; return *this; }

PeBuilder& PeBuilder::SetAlignment(uint32_t sectionAlignment, uint32_t fileAlignment)
{
    m_sectionAlignment = sectionAlignment;
    m_fileAlignment = fileAlignment;
    return *this;
}

PeBuilder& PeBuilder::SetEntryPoint(uint32_t rva) { m_entryPoint = rva; return *this; }
PeBuilder& PeBuilder::SetChecksum(uint32_t checksum) { m_checksum = checksum; return *this; }
PeBuilder& PeBuilder::SetDirectoryCount(uint32_t count) { m_directoryCount = count; return *this; }

PeBuilder& PeBuilder::SetDataDirectory(unsigned index, uint32_t rva, uint32_t size)
{
    if (index >= m_directories.size()) m_directories.resize(index + 1, {0, 0});
    m_directories[index] = {rva, size};
    return *this;
}

size_t PeBuilder::AddSection(Section section)
{
    m_sections.push_back({std::move(section), nullptr});
    return m_sections.size() - 1;
}

size_t PeBuilder::AddRelocationSection(std::vector<Relocation> relocations, uint32_t characteristics, std::string name)
{
    Generator generator = [relocations](uint32_t, const std::vector<uint32_t>& rvas) {
        Generated out;
        size_t blockStart = 0;
        bool open = false;
        uint32_t page = 0;
        auto close = [&]() {
            if (!open) return;
            if ((out.bytes.size() - blockStart) % 4 != 0) Append16(out.bytes, 0); // RelocAbsolute padding
            Put32(out.bytes, blockStart + 4, static_cast<uint32_t>(out.bytes.size() - blockStart));
            open = false;
        };
        for (const Relocation& relocation : relocations) {
            uint32_t rva = rvas.at(relocation.section) + relocation.offset;
            if (!open || (rva & ~0xFFFu) != page) {
                close();
                page = rva & ~0xFFFu;
                blockStart = out.bytes.size();
                Append32(out.bytes, page);
                Append32(out.bytes, 0);
                open = true;
            }
            Append16(out.bytes, static_cast<uint16_t>((relocation.type << 12) | (rva & 0xFFF)));
        }
        close();
        out.directories.push_back({DirectoryBaseRelocation, 0, static_cast<uint32_t>(out.bytes.size())});
        return out;
    };
    Section section(std::move(name), characteristics, {});
    m_sections.push_back({std::move(section), std::move(generator)});
    return m_sections.size() - 1;
}

size_t PeBuilder::AddImportSection(std::vector<ImportedModule> modules, uint32_t characteristics, std::string name)
{
    const uint32_t thunkSize = IsPe32Plus() ? 8 : 4;
    Generator generator = [modules, thunkSize](uint32_t rva, const std::vector<uint32_t>&) {
        // Offsets inside the section: descriptors, lookup tables, the
        // import address table block, hint/name entries, module names.
        uint32_t offset = static_cast<uint32_t>((modules.size() + 1) * 20);
        std::vector<uint32_t> lookup, addresses, names;
        std::vector<std::vector<uint32_t>> hintNames(modules.size());
        for (const ImportedModule& module : modules) {
            lookup.push_back(offset);
            offset += static_cast<uint32_t>((module.functions.size() + 1) * thunkSize);
        }
        const uint32_t iatStart = offset;
        for (const ImportedModule& module : modules) {
            addresses.push_back(offset);
            offset += static_cast<uint32_t>((module.functions.size() + 1) * thunkSize);
        }
        const uint32_t iatEnd = offset;
        for (size_t i = 0; i < modules.size(); ++i) {
            for (const std::string& function : modules[i].functions) {
                hintNames[i].push_back(offset);
                offset = AlignUp(offset + 2 + static_cast<uint32_t>(function.size()) + 1, 2);
            }
        }
        for (const ImportedModule& module : modules) {
            names.push_back(offset);
            offset = AlignUp(offset + static_cast<uint32_t>(module.module.size()) + 1, 2);
        }

        Generated out;
        out.bytes.assign(offset, 0);
        for (size_t i = 0; i < modules.size(); ++i) {
            const size_t descriptor = i * 20;
            Put32(out.bytes, descriptor, rva + lookup[i]);
            Put32(out.bytes, descriptor + 12, rva + names[i]);
            Put32(out.bytes, descriptor + 16, rva + addresses[i]);
            for (size_t j = 0; j < modules[i].functions.size(); ++j) {
                const uint32_t thunk = rva + hintNames[i][j];
                // Unbound: the address table starts as a copy of the lookup table.
                for (uint32_t table : {lookup[i], addresses[i]}) {
                    if (thunkSize == 8)
                        Put64(out.bytes, table + j * 8, thunk);
                    else
                        Put32(out.bytes, table + j * 4, thunk);
                }
                const std::string& function = modules[i].functions[j];
                std::memcpy(&out.bytes[hintNames[i][j] + 2], function.data(), function.size());
            }
            std::memcpy(&out.bytes[names[i]], modules[i].module.data(), modules[i].module.size());
        }
        out.directories.push_back({DirectoryImport, 0, static_cast<uint32_t>((modules.size() + 1) * 20)});
        out.directories.push_back({DirectoryImportAddressTable, iatStart, iatEnd - iatStart});
        return out;
    };
    Section section(std::move(name), characteristics, {});
    m_sections.push_back({std::move(section), std::move(generator)});
    return m_sections.size() - 1;
}

size_t PeBuilder::AddVersionResource(VersionInfo info, uint32_t characteristics, std::string name)
{
    Generator generator = [info](uint32_t rva, const std::vector<uint32_t>&) {
        const uint16_t rtVersion = 16;
        const uint32_t subdirectory = 0x80000000;
        Generated out;
        out.bytes.assign(88, 0);
        // Three directory levels (type, id, language), one entry each, then
        // the data entry and the data.
        Put16(out.bytes, 14, 1);
        Put32(out.bytes, 16, rtVersion);
        Put32(out.bytes, 20, subdirectory | 24);
        Put16(out.bytes, 24 + 14, 1);
        Put32(out.bytes, 40, 1);
        Put32(out.bytes, 44, subdirectory | 48);
        Put16(out.bytes, 48 + 14, 1);
        Put32(out.bytes, 64, info.language);
        Put32(out.bytes, 68, 72);
        std::vector<uint8_t> data = VersionInfoBytes(info);
        Put32(out.bytes, 72, rva + 88);
        Put32(out.bytes, 76, static_cast<uint32_t>(data.size()));
        out.bytes.insert(out.bytes.end(), data.begin(), data.end());
        out.directories.push_back({DirectoryResource, 0, static_cast<uint32_t>(out.bytes.size())});
        return out;
    };
    Section section(std::move(name), characteristics, {});
    m_sections.push_back({std::move(section), std::move(generator)});
    return m_sections.size() - 1;
}

PeBuilder& PeBuilder::SetCoffSymbolTable(uint32_t count) { m_symbolCount = count; return *this; }
PeBuilder& PeBuilder::SetOverlay(std::vector<uint8_t> bytes) { m_overlay = std::move(bytes); return *this; }

PeBuilder& PeBuilder::SetCertificate(std::vector<uint8_t> content, uint16_t certificateType)
{
    m_certificate = std::move(content);
    m_certificateType = certificateType;
    return *this;
}

uint32_t PeBuilder::OptionalHeaderSize() const { return (IsPe32Plus() ? 112 : 96) + 8 * m_directoryCount; }

uint32_t PeBuilder::HeadersSize() const
{
    const uint32_t tableEnd = m_peHeaderOffset + 4 + 20 + OptionalHeaderSize() + 40 * static_cast<uint32_t>(m_sections.size());
    return AlignUp(tableEnd, m_fileAlignment);
}

PeBuilder::Resolved PeBuilder::Resolve(const std::vector<uint32_t>& rvas) const
{
    Resolved resolved;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        Section section = m_sections[i].section;
        if (m_sections[i].generator) {
            Generated generated = m_sections[i].generator(rvas[i], rvas);
            section.data = std::move(generated.bytes);
            for (const DirectoryValue& directory : generated.directories)
                resolved.directories.push_back({directory.index, rvas[i] + directory.rva, directory.size});
        }
        resolved.sections.push_back(std::move(section));
    }
    return resolved;
}

std::vector<uint32_t> PeBuilder::LayoutRvas(const std::vector<Section>& sections) const
{
    std::vector<uint32_t> rvas;
    uint32_t rva = AlignUp(HeadersSize(), m_sectionAlignment);
    for (const Section& section : sections) {
        rvas.push_back(rva);
        rva += AlignUp(section.virtualSize.value_or(static_cast<uint32_t>(section.data.size())), m_sectionAlignment);
    }
    return rvas;
}

PeBuilder::Resolved PeBuilder::ResolveWithLayout(std::vector<uint32_t>& rvas) const
{
    rvas.assign(m_sections.size(), 0);
    rvas = LayoutRvas(Resolve(rvas).sections);
    return Resolve(rvas);
}

uint32_t PeBuilder::SectionRva(size_t index) const
{
    std::vector<uint32_t> rvas;
    ResolveWithLayout(rvas);
    return rvas.at(index);
}

PeBuilder::Image PeBuilder::Build() const
{
    std::vector<uint32_t> rvas;
    const Resolved resolved = ResolveWithLayout(rvas);
    const std::vector<Section>& sections = resolved.sections;

    Image image;
    image.peHeaderOffset = m_peHeaderOffset;
    image.fileHeaderOffset = m_peHeaderOffset + 4;
    image.optionalHeaderOffset = image.fileHeaderOffset + 20;
    image.dataDirectoryOffset = image.optionalHeaderOffset + (IsPe32Plus() ? 112 : 96);
    image.sectionTableOffset = image.optionalHeaderOffset + OptionalHeaderSize();
    image.sizeOfHeaders = HeadersSize();

    std::vector<uint8_t>& bytes = image.bytes;
    bytes.assign(std::max(image.sizeOfHeaders, image.sectionTableOffset + 40 * static_cast<uint32_t>(sections.size())), 0);

    // Raw data, each section at the next file-aligned offset.
    uint32_t next = image.sizeOfHeaders;
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        SectionPlacement placement;
        placement.virtualAddress = rvas[i];
        placement.virtualSize = section.virtualSize.value_or(static_cast<uint32_t>(section.data.size()));
        placement.sizeOfRawData = section.rawSize.value_or(AlignUp(static_cast<uint32_t>(section.data.size()), m_fileAlignment));
        placement.pointerToRawData = placement.sizeOfRawData != 0 ? next : 0;
        if (placement.sizeOfRawData != 0) {
            bytes.resize(placement.pointerToRawData + placement.sizeOfRawData, 0);
            std::copy_n(section.data.begin(), std::min<size_t>(section.data.size(), placement.sizeOfRawData),
                        bytes.begin() + placement.pointerToRawData);
            next = AlignUp(placement.pointerToRawData + placement.sizeOfRawData, m_fileAlignment);
        }
        image.sections.push_back(placement);
    }
    image.sectionsEnd = static_cast<uint32_t>(bytes.size());

    if (m_symbolCount) {
        image.symbolTableOffset = static_cast<uint32_t>(bytes.size());
        for (uint32_t i = 0; i < *m_symbolCount; ++i) {
            std::vector<uint8_t> record(18, 0);
            const std::string symbolName = "sym" + std::to_string(i);
            std::memcpy(record.data(), symbolName.data(), std::min<size_t>(symbolName.size(), 8));
            record[16] = 2; // IMAGE_SYM_CLASS_EXTERNAL
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        Append32(bytes, 4); // an empty string table holds just its own size
    }

    image.overlayOffset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), m_overlay.begin(), m_overlay.end());

    std::vector<std::pair<uint32_t, uint32_t>> directories = m_directories;
    directories.resize(std::max<size_t>(directories.size(), m_directoryCount), {0, 0});
    for (const DirectoryValue& directory : resolved.directories) directories[directory.index] = {directory.rva, directory.size};
    if (m_certificate) {
        PadTo(bytes, 8);
        image.certificateOffset = static_cast<uint32_t>(bytes.size());
        Append32(bytes, static_cast<uint32_t>(8 + m_certificate->size()));
        Append16(bytes, 0x0200);
        Append16(bytes, m_certificateType);
        bytes.insert(bytes.end(), m_certificate->begin(), m_certificate->end());
        PadTo(bytes, 8);
        directories[DirectoryCertificate] = {image.certificateOffset, static_cast<uint32_t>(bytes.size()) - image.certificateOffset};
    }

    // DOS header: only what loaders and tools look at.
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put16(bytes, 0x18, 0x40); // e_lfarlc: a "new executable" header follows
    Put32(bytes, 0x3C, m_peHeaderOffset);

    const uint32_t f = image.fileHeaderOffset;
    bytes[m_peHeaderOffset] = 'P';
    bytes[m_peHeaderOffset + 1] = 'E';
    Put16(bytes, f, m_machine);
    Put16(bytes, f + 2, static_cast<uint16_t>(sections.size()));
    Put32(bytes, f + 4, m_timeDateStamp);
    Put32(bytes, f + 8, image.symbolTableOffset);
    Put32(bytes, f + 12, m_symbolCount.value_or(0));
    Put16(bytes, f + 16, static_cast<uint16_t>(OptionalHeaderSize()));
    Put16(bytes, f + 18, m_fileCharacteristics);

    uint32_t sizeOfCode = 0, sizeOfData = 0, sizeOfUninitialized = 0, baseOfCode = 0, baseOfData = 0;
    uint32_t sizeOfImage = AlignUp(image.sizeOfHeaders, m_sectionAlignment);
    for (size_t i = 0; i < sections.size(); ++i) {
        const SectionPlacement& placement = image.sections[i];
        const uint32_t flags = sections[i].characteristics;
        if ((flags & 0x20) && baseOfCode == 0) baseOfCode = placement.virtualAddress;
        if (!(flags & 0x20) && (flags & 0xC0) && baseOfData == 0) baseOfData = placement.virtualAddress;
        if (flags & 0x20) sizeOfCode += placement.sizeOfRawData;
        if (flags & 0x40) sizeOfData += placement.sizeOfRawData;
        if (flags & 0x80) sizeOfUninitialized += AlignUp(placement.virtualSize, m_fileAlignment);
        sizeOfImage = std::max(sizeOfImage, AlignUp(placement.virtualAddress + placement.virtualSize, m_sectionAlignment));
    }

    const uint32_t o = image.optionalHeaderOffset;
    Put16(bytes, o, m_magic.value_or(IsPe32Plus() ? MagicPe32Plus : MagicPe32));
    bytes[o + 2] = 14; // linker version 14.0
    Put32(bytes, o + 4, sizeOfCode);
    Put32(bytes, o + 8, sizeOfData);
    Put32(bytes, o + 12, sizeOfUninitialized);
    Put32(bytes, o + 16, m_entryPoint);
    Put32(bytes, o + 20, baseOfCode);
    if (IsPe32Plus()) {
        Put64(bytes, o + 24, m_imageBase);
    } else {
        Put32(bytes, o + 24, baseOfData);
        Put32(bytes, o + 28, static_cast<uint32_t>(m_imageBase));
    }
    Put32(bytes, o + 32, m_sectionAlignment);
    Put32(bytes, o + 36, m_fileAlignment);
    Put16(bytes, o + 40, m_osVersion[0]);
    Put16(bytes, o + 42, m_osVersion[1]);
    Put16(bytes, o + 44, m_imageVersion[0]);
    Put16(bytes, o + 46, m_imageVersion[1]);
    Put16(bytes, o + 48, m_subsystemVersion[0]);
    Put16(bytes, o + 50, m_subsystemVersion[1]);
    Put32(bytes, o + 56, sizeOfImage);
    Put32(bytes, o + 60, image.sizeOfHeaders);
    Put16(bytes, o + 68, m_subsystem);
    Put16(bytes, o + 70, m_dllCharacteristics);
    if (IsPe32Plus()) {
        Put64(bytes, o + 72, 0x100000);
        Put64(bytes, o + 80, 0x1000);
        Put64(bytes, o + 88, 0x100000);
        Put64(bytes, o + 96, 0x1000);
        Put32(bytes, o + 108, m_directoryCount);
    } else {
        Put32(bytes, o + 72, 0x100000);
        Put32(bytes, o + 76, 0x1000);
        Put32(bytes, o + 80, 0x100000);
        Put32(bytes, o + 84, 0x1000);
        Put32(bytes, o + 92, m_directoryCount);
    }
    for (uint32_t i = 0; i < m_directoryCount; ++i) {
        Put32(bytes, image.dataDirectoryOffset + 8 * i, directories[i].first);
        Put32(bytes, image.dataDirectoryOffset + 8 * i + 4, directories[i].second);
    }

    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t header = image.sectionTableOffset + 40 * i;
        const SectionPlacement& placement = image.sections[i];
        std::memcpy(&bytes[header], sections[i].name.data(), std::min<size_t>(sections[i].name.size(), 8));
        Put32(bytes, header + 8, placement.virtualSize);
        Put32(bytes, header + 12, placement.virtualAddress);
        Put32(bytes, header + 16, placement.sizeOfRawData);
        Put32(bytes, header + 20, placement.pointerToRawData);
        Put32(bytes, header + 36, sections[i].characteristics);
    }

    // The Windows image checksum: 16-bit one's-complement-style sum of the
    // file with the field itself zero, plus the file length.
    uint32_t checksum = 0;
    if (m_checksum) {
        checksum = *m_checksum;
    } else {
        uint64_t sum = 0;
        for (size_t i = 0; i < bytes.size(); i += 2) {
            sum += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        checksum = static_cast<uint32_t>(sum + bytes.size());
    }
    Put32(bytes, o + 64, checksum);
    return image;
}

} // namespace TestSupport
