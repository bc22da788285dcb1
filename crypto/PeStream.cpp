#include "crypto/PeStream.h"

#include <algorithm>
#include <cstring>

#include "base/Assert.h"
#include "base/PeLayout.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/SigningException.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

using namespace PeLayout;

namespace {

const int kMalformed = -1;
const std::uint32_t kImportDescriptorSize = 20;
const std::uint32_t kRelocationBlockHeader = 8;
const unsigned int kRelocationHighLow = 3;
const unsigned int kRelocationDir64 = 10;

bool IsPowerOfTwo(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

PeStream::PeStream(LBuffer image)
    : m_image(image), m_size(image.Size()), m_segment(0), m_prepared(false), m_position(0), m_nextHole(0)
{
    if (m_size != 0) m_segments.push_back(PeContainer::Segment{0, m_size, m_image.Data()});
    std::memset(m_zeros, 0, sizeof(m_zeros));
}

PeStream::PeStream(LPtrRef<PeContainer> container)
    : m_container(container),
      m_segments(container->GetSegments()),
      m_size(container->GetImageSize()),
      m_segment(0),
      m_prepared(false),
      m_position(0),
      m_nextHole(0)
{
    std::memset(m_zeros, 0, sizeof(m_zeros));
}

void PeStream::Read(std::uint64_t at, unsigned char* out, std::uint32_t length) const
{
    L_CHECK(at <= m_size && length <= m_size - at);
    // The last segment starting at or before `at`, then onwards.
    std::size_t index = std::upper_bound(m_segments.begin(), m_segments.end(), at,
                                         [](std::uint64_t value, const PeContainer::Segment& segment) {
                                             return value < segment.start;
                                         }) -
                        m_segments.begin() - 1;
    while (length != 0) {
        const PeContainer::Segment& segment = m_segments[index++];
        const std::uint64_t offset = at - segment.start;
        const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, segment.length - offset));
        if (segment.data) {
            std::memcpy(out, segment.data + offset, take);
        } else {
            std::memset(out, 0, take);
        }
        out += take;
        at += take;
        length -= take;
    }
}

std::uint16_t PeStream::Read16(std::uint64_t at) const
{
    unsigned char bytes[2];
    Read(at, bytes, sizeof(bytes));
    return Load16(bytes);
}

std::uint32_t PeStream::Read32(std::uint64_t at) const
{
    unsigned char bytes[4];
    Read(at, bytes, sizeof(bytes));
    return Load32(bytes);
}

std::uint64_t PeStream::Read64(std::uint64_t at) const
{
    unsigned char bytes[8];
    Read(at, bytes, sizeof(bytes));
    return Load64(bytes);
}

PeStream::~PeStream() = default;

unsigned int PeStream::Get(const void*& data, unsigned int& length)
{
    if (!m_prepared) {
        if (Prepare() < 0) RaiseCrypto<InvalidImageException>(L_FUNCSIG, 51);
        m_prepared = true;
    }
    const std::uint32_t size = m_size;
    if (m_position >= size) {
        data = nullptr;
        length = 0;
        return 0;
    }
    if (m_nextHole < m_holes.size() && m_holes[m_nextHole].start <= m_position) {
        const Hole& hole = m_holes[m_nextHole];
        length = std::min<std::uint32_t>(ZeroChunkSize, hole.end - m_position);
        data = m_zeros;
        m_position += length;
        if (m_position == hole.end) ++m_nextHole;
    } else {
        std::uint32_t end = m_nextHole < m_holes.size() ? m_holes[m_nextHole].start : size;
        while (m_segments[m_segment].start + std::uint64_t(m_segments[m_segment].length) <= m_position) ++m_segment;
        const PeContainer::Segment& segment = m_segments[m_segment];
        end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, segment.start + std::uint64_t(segment.length)));
        if (segment.data) {
            data = segment.data + (m_position - segment.start);
            length = end - m_position;
        } else {
            data = m_zeros;
            length = std::min<std::uint32_t>(ZeroChunkSize, end - m_position);
        }
        m_position += length;
    }
    return 1;
}

void PeStream::FeedTo(SignatureAlgorithm& algorithm)
{
    const void* chunk = nullptr;
    unsigned int length = 0;
    while (Get(chunk, length)) {
        algorithm.Update(chunk, length);
    }
}

void PeStream::AddHole(std::uint64_t start, std::uint64_t end)
{
    if (start < end) m_holes.push_back(Hole{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
}

bool PeStream::OverlapsDiscardable(std::uint64_t start, std::uint64_t end) const
{
    for (const SectionSpan& section : m_sections) {
        if (section.discardable && start < section.end && section.start < end) return true;
    }
    return false;
}

int PeStream::Prepare()
{
    m_sections.clear();
    m_holes.clear();
    m_segment = 0;

    Headers headers = {};
    if (ReadHeaders(headers) < 0 || ReadSections(headers) < 0) return kMalformed;
    const std::uint64_t d = headers.directories;
    AddHeaderHoles(static_cast<std::uint32_t>(headers.fileHeader), static_cast<std::uint32_t>(headers.optionalHeader),
                   static_cast<std::uint32_t>(d), headers.optionalSize, static_cast<std::uint32_t>(headers.tableEnd),
                   m_sections.front().start);
    if (AddImportHoles(Read32(d + DirectoryImport * DirectoryEntrySize),
                       Read32(d + DirectoryImport * DirectoryEntrySize + 4), headers.pePlus) < 0) {
        return kMalformed;
    }
    if (AddRelocationHoles(Read32(d + DirectoryBaseRelocation * DirectoryEntrySize),
                           Read32(d + DirectoryBaseRelocation * DirectoryEntrySize + 4),
                           headers.pePlus) < 0) {
        return kMalformed;
    }
    MergeHoles();
    m_nextHole = 0;
    m_position = 0;
    m_segment = 0;
    return 0;
}

int PeStream::ReadHeaders(Headers& headers) const
{
    // By the same rules as the signature reader.
    const std::uint64_t size = m_size;
    if (size < DosHeaderSize || Read16(0) != DosSignature) return kMalformed;
    const std::uint64_t lfanew = Read32(LfanewOffset);
    if (lfanew > size || size - lfanew < FileHeaderOffset + FileHeaderSize || Read32(lfanew) != PeSignature) return kMalformed;
    const std::uint64_t f = lfanew + FileHeaderOffset;
    const std::uint64_t o = f + FileHeaderSize;
    const std::uint32_t optionalSize = Read16(f + FileSizeOfOptionalHeader);
    const std::uint32_t count = Read16(f + FileNumberOfSections);
    const std::uint64_t tableEnd = o + optionalSize + std::uint64_t(count) * SectionHeaderSize;
    if (optionalSize < 2 || count == 0 || tableEnd > size) return kMalformed;

    const std::uint16_t magic = Read16(o);
    if (magic != MagicPe32 && magic != MagicPe32Plus) return kMalformed;
    const bool pePlus = magic == MagicPe32Plus;
    const std::uint32_t baseSize = pePlus ? OptionalBaseSize64 : OptionalBaseSize32;
    if (optionalSize < baseSize + StandardDirectoryCount * DirectoryEntrySize) return kMalformed;
    const std::uint32_t directoryCount = Read32(o + (pePlus ? OptionalRvaCount64 : OptionalRvaCount32));
    if (directoryCount != StandardDirectoryCount) return kMalformed;

    const std::uint32_t sectionAlignment = Read32(o + OptionalSectionAlignment);
    const std::uint32_t fileAlignment = Read32(o + OptionalFileAlignment);
    if (!IsPowerOfTwo(sectionAlignment) || !IsPowerOfTwo(fileAlignment)) return kMalformed;

    headers = Headers{f, o, o + baseSize, optionalSize, count, tableEnd, pePlus, sectionAlignment, fileAlignment};
    return 0;
}

int PeStream::ReadSections(const Headers& headers)
{
    // One after the other from past the section table to the end of the image.
    const std::uint64_t table = headers.optionalHeader + headers.optionalSize;
    std::uint64_t expected = 0;
    for (std::uint32_t i = 0; i < headers.sectionCount; ++i) {
        unsigned char header[SectionHeaderSize];
        Read(table + std::uint64_t(i) * SectionHeaderSize, header, SectionHeaderSize);
        const SectionFields fields = ReadSection(header, 0);
        const std::uint32_t va = fields.virtualAddress;
        const std::uint32_t vs = fields.virtualSize;
        const std::uint32_t rawSize = fields.sizeOfRawData;
        const std::uint32_t characteristics = fields.characteristics;
        const std::uint64_t span = RoundUp(vs, headers.sectionAlignment);
        if (va % headers.sectionAlignment != 0 || rawSize % headers.fileAlignment != 0 || span < rawSize) {
            return kMalformed;
        }
        if (i == 0 ? va < headers.tableEnd : va != expected) return kMalformed;
        expected = std::uint64_t(va) + span;
        if (expected > m_size) return kMalformed;

        SectionSpan section;
        section.start = va;
        section.dataEnd = va + std::min(vs, rawSize);
        section.end = static_cast<std::uint32_t>(expected);
        section.discardable = (characteristics & ScnMemDiscardable) != 0;
        m_sections.push_back(section);

        const bool excluded = (characteristics & (ScnMemDiscardable | ScnMemWrite)) != 0 ||
                              std::memcmp(header, SignatureSectionName, SignaturePrefixLength) == 0;
        AddHole(excluded ? section.start : section.dataEnd, section.end);
    }
    // The covered string is exactly as long as the memory image.
    return expected == m_size ? 0 : kMalformed;
}

void PeStream::MergeHoles()
{
    // Sorted and merged, so that Get walks them once.
    std::sort(m_holes.begin(), m_holes.end(), [](const Hole& a, const Hole& b) { return a.start < b.start; });
    std::size_t merged = 0;
    for (std::size_t i = 0; i < m_holes.size(); ++i) {
        if (merged != 0 && m_holes[i].start <= m_holes[merged - 1].end) {
            m_holes[merged - 1].end = std::max(m_holes[merged - 1].end, m_holes[i].end);
        } else {
            m_holes[merged++] = m_holes[i];
        }
    }
    m_holes.resize(merged);
}

void PeStream::AddHeaderHoles(std::uint32_t f, std::uint32_t o, std::uint32_t d, std::uint32_t optionalSize,
                             std::uint32_t tableEnd, std::uint32_t firstSection)
{
    AddHole(0, f + 2);            // DOS header and stub, PE signature, Machine
    AddHole(f + 4, f + 16);       // TimeDateStamp, PointerToSymbolTable, NumberOfSymbols
    AddHole(f + 18, o + 16);      // Characteristics, Magic, linker versions, code and data sizes
    AddHole(o + 20, o + 32);      // BaseOfCode, BaseOfData (PE32), ImageBase
    AddHole(o + 40, d);           // versions, sizes, CheckSum, Subsystem, ..., NumberOfRvaAndSizes
    AddHole(d + DirectoryCertificate * DirectoryEntrySize, d + (DirectoryCertificate + 1) * DirectoryEntrySize);
    // The last directory (15) and any excess.
    AddHole(d + (StandardDirectoryCount - 1) * DirectoryEntrySize, std::uint64_t(o) + optionalSize);
    AddHole(tableEnd, firstSection);
}

int PeStream::AddImportHoles(std::uint32_t rva, std::uint32_t size, bool pePlus)
{
    if (rva == 0) return 0;
    const std::uint64_t imageSize = m_size;
    if (std::uint64_t(rva) + size > imageSize) return kMalformed;
    if (OverlapsDiscardable(rva, std::uint64_t(rva) + size)) return kMalformed;

    const std::uint32_t entrySize = pePlus ? 8 : 4;
    for (std::uint64_t descriptor = rva;; descriptor += kImportDescriptorSize) {
        if (descriptor + kImportDescriptorSize > imageSize) return kMalformed;
        const std::uint32_t lookup = Read32(descriptor);
        if (lookup == 0) break;
        const std::uint32_t firstThunk = Read32(descriptor + 16);
        const std::uint64_t thunks = firstThunk != 0 ? firstThunk : lookup;
        // The array runs to its zero entry, which belongs to it.
        std::uint64_t end = thunks;
        for (;;) {
            if (end + entrySize > imageSize) return kMalformed;
            const std::uint64_t entry = pePlus ? Read64(end) : Read32(end);
            end += entrySize;
            if (entry == 0) break;
        }
        AddHole(thunks, end);
    }
    return 0;
}

int PeStream::AddRelocationHoles(std::uint32_t rva, std::uint32_t size, bool pePlus)
{
    if (rva == 0) return 0;
    if (std::uint64_t(rva) + size > m_size) return kMalformed;
    if (OverlapsDiscardable(rva, std::uint64_t(rva) + size)) return kMalformed;

    std::uint64_t previousEnd = 0;
    std::size_t section = 0;
    std::uint32_t offset = 0;
    while (offset < size) {
        const std::uint32_t rest = size - offset;
        if (rest < kRelocationBlockHeader) return kMalformed;
        const std::uint64_t block = std::uint64_t(rva) + offset;
        const std::uint32_t page = Read32(block);
        const std::uint32_t blockSize = Read32(block + 4);
        if (blockSize < kRelocationBlockHeader || blockSize % 2 != 0 || blockSize > rest) return kMalformed;
        for (std::uint32_t at = kRelocationBlockHeader; at < blockSize; at += 2) {
            const std::uint16_t entry = Read16(block + at);
            const unsigned int type = entry >> 12;
            std::uint32_t width;
            if (type == 0) {
                continue;
            } else if (type == kRelocationHighLow) {
                width = 4;
            } else if (type == kRelocationDir64 && pePlus) {
                width = 8;
            } else {
                return kMalformed;
            }
            const std::uint64_t start = std::uint64_t(page) + (entry & 0x0FFFu);
            const std::uint64_t end = start + width;
            if (start < previousEnd) return kMalformed;  // overlapping or out of order
            previousEnd = end;
            // Ascending order lets the section search move forward only.
            while (section < m_sections.size() && m_sections[section].end <= start) ++section;
            if (section == m_sections.size() || start < m_sections[section].start ||
                end > m_sections[section].dataEnd) {
                return kMalformed;  // in the headers, across the end of the data, or in the zero tail
            }
            AddHole(start, end);
        }
        offset += blockSize;
    }
    return 0;
}

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
