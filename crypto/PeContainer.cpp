#include "crypto/PeContainer.h"

#include <cstring>

#include "base/Assert.h"
#include "base/PeLayout.h"
#include "crypto/SigningException.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

using namespace PeLayout;

namespace {

[[noreturn]] void Invalid(const char* signature, int location)
{
    RaiseCrypto<InvalidImageException>(signature, location);
}

const std::uint64_t kMaxMemoryImage = 256u << 20;

bool IsAlignmentValue(std::uint32_t value)
{
    return value >= 512 && value <= 65536 && (value & (value - 1)) == 0;
}

// Offset of `p` inside the file at `base`.
std::uint64_t OffsetOf(const void* base, const unsigned char* p)
{
    return static_cast<std::uint64_t>(p - static_cast<const unsigned char*>(base));
}

}  // namespace

PeContainer::PeContainer() : m_imageBase(0), m_imageSize(0) {}

PeContainer::~PeContainer() = default;

const unsigned char* PeContainer::GetFileHeader(const void* base, std::uint64_t size)
{
    const unsigned char* b = static_cast<const unsigned char*>(base);
    if (size < DosHeaderSize) Invalid(L_FUNCSIG, 42);
    const std::uint64_t lfanew = Load32(b + LfanewOffset);
    if (lfanew > size) Invalid(L_FUNCSIG, 43);
    if (Load16(b) != DosSignature) Invalid(L_FUNCSIG, 45);
    if (size - lfanew < 4) Invalid(L_FUNCSIG, 48);
    if (Load32(b + lfanew) != PeSignature) Invalid(L_FUNCSIG, 50);
    if (size - lfanew - 4 < FileHeaderSize) Invalid(L_FUNCSIG, 53);
    return b + lfanew + 4;
}

bool PeContainer::IsPePlus(const void* base, std::uint64_t size)
{
    const unsigned char* f = GetFileHeader(base, size);
    const std::uint64_t o = OffsetOf(base, f) + FileHeaderSize;
    if (size - o < 2) Invalid(L_FUNCSIG, 68);
    const std::uint16_t magic = Load16(f + FileHeaderSize);
    if (magic == MagicPe32) return false;
    if (magic == MagicPe32Plus) return true;
    Invalid(L_FUNCSIG, 75);
}

namespace {

// The rules of one optional-header format, with the location code of each.
struct OptionalHeaderRules {
    std::uint16_t magic;
    std::uint32_t baseSize;
    std::uint32_t directoryCountOffset;
    int noMagic, wrongMagic, belowBaseSize, baseMissing, sizeMismatch, directoriesMissing;
};

const unsigned char* CheckOptionalHeader(const void* base, std::uint64_t size, const unsigned char* fileHeader,
                                         const OptionalHeaderRules& rules, const char* signature)
{
    const unsigned char* o = fileHeader + FileHeaderSize;
    const std::uint64_t available = size - OffsetOf(base, o);
    if (available < 2) Invalid(signature, rules.noMagic);
    if (Load16(o) != rules.magic) Invalid(signature, rules.wrongMagic);
    const std::uint32_t declared = Load16(fileHeader + FileSizeOfOptionalHeader);
    if (declared < rules.baseSize) Invalid(signature, rules.belowBaseSize);
    if (available < rules.baseSize) Invalid(signature, rules.baseMissing);
    if (declared != std::uint64_t(Load32(o + rules.directoryCountOffset)) * 8 + rules.baseSize) {
        Invalid(signature, rules.sizeMismatch);
    }
    if (available < declared) Invalid(signature, rules.directoriesMissing);
    return o;
}

const OptionalHeaderRules kPe32Rules = {MagicPe32, OptionalBaseSize32, OptionalRvaCount32, 88, 90, 94, 95, 97, 98};
const OptionalHeaderRules kPe32PlusRules = {MagicPe32Plus, OptionalBaseSize64, OptionalRvaCount64,
                                            113, 115, 119, 120, 122, 123};

}  // namespace

const unsigned char* PeContainer::GetOptionalHeader32(const void* base, std::uint64_t size)
{
    return CheckOptionalHeader(base, size, GetFileHeader(base, size), kPe32Rules, L_FUNCSIG);
}

const unsigned char* PeContainer::GetOptionalHeader64(const void* base, std::uint64_t size)
{
    return CheckOptionalHeader(base, size, GetFileHeader(base, size), kPe32PlusRules, L_FUNCSIG);
}

const unsigned char* PeContainer::GetSectionHeaders(const void* base, std::uint64_t size)
{
    const unsigned char* f = GetFileHeader(base, size);
    const std::uint32_t count = Load16(f + FileNumberOfSections);
    if (count == 0) Invalid(L_FUNCSIG, 137);
    if (count > MaxSections) Invalid(L_FUNCSIG, 138);
    const std::uint32_t optionalSize = Load16(f + FileSizeOfOptionalHeader);
    const std::uint64_t o = OffsetOf(base, f) + FileHeaderSize;
    if (size - o < optionalSize) Invalid(L_FUNCSIG, 141);
    if (size - o - optionalSize < std::uint64_t(count) * SectionHeaderSize) Invalid(L_FUNCSIG, 147);
    return f + FileHeaderSize + optionalSize;
}

void PeContainer::Initialize(const void* base, std::uint64_t size)
{
    if (size > 0xFFFFFFFFu) Invalid(L_FUNCSIG, 258);
    m_image = Load(base, static_cast<unsigned int>(size));
}

void PeContainer::Map(const void* base, std::uint64_t size)
{
    if (size > 0xFFFFFFFFu) Invalid(L_FUNCSIG, 258);
    Layout(base, static_cast<unsigned int>(size));
}

LBuffer PeContainer::Load(const void* base, unsigned int size)
{
    Layout(base, size);
    return Build();
}

LBuffer PeContainer::Build() const
{
    LBuffer image;
    image.SetSize(m_imageSize);
    unsigned char* out = image.Lock();
    for (const Segment& segment : m_segments) {
        if (segment.data) {
            std::memcpy(out + segment.start, segment.data, segment.length);
        } else {
            std::memset(out + segment.start, 0, segment.length);
        }
    }
    image.Unlock();
    return image;
}

void PeContainer::Layout(const void* base, unsigned int size)
{
    const unsigned char* b = static_cast<const unsigned char*>(base);
    const bool pePlus = IsPePlus(base, size);
    const unsigned char* o = pePlus ? GetOptionalHeader64(base, size) : GetOptionalHeader32(base, size);
    const unsigned char* table = GetSectionHeaders(base, size);
    const unsigned char* f = o - FileHeaderSize;
    const std::uint32_t count = Load16(f + FileNumberOfSections);

    const std::uint64_t imageBase = pePlus ? Load64(o + OptionalImageBase64) : Load32(o + OptionalImageBase32);
    const std::uint32_t sectionAlignment = Load32(o + OptionalSectionAlignment);
    const std::uint32_t fileAlignment = Load32(o + OptionalFileAlignment);
    if (!IsAlignmentValue(sectionAlignment)) Invalid(L_FUNCSIG, 187);
    if (!IsAlignmentValue(fileAlignment)) Invalid(L_FUNCSIG, 199);
    if (sectionAlignment < fileAlignment) Invalid(L_FUNCSIG, 201);

    // The headers end where the first raw data starts, else with the section table.
    const std::uint64_t tableStart = OffsetOf(base, table);
    const std::uint64_t tableEnd = tableStart + std::uint64_t(count) * SectionHeaderSize;
    std::uint64_t headersEnd = tableEnd;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t raw = ReadSection(table, i).pointerToRawData;
        if (raw != 0) {
            headersEnd = raw;
            break;
        }
    }
    // Raw data may not start inside (or before the end of) the section table:
    // the memory image must hold the whole table.
    if (headersEnd < tableEnd) Invalid(L_FUNCSIG, 217);

    // First pass: check every section and size the image, so that it is
    // allocated once.
    std::uint64_t imageSize = RoundUp(headersEnd, sectionAlignment);
    for (std::uint32_t i = 0; i < count; ++i) {
        const SectionFields section = ReadSection(table, i);
        const std::uint32_t va = section.virtualAddress;
        const std::uint32_t raw = section.pointerToRawData;
        const std::uint32_t rawSize = section.sizeOfRawData;
        if (raw % fileAlignment != 0) Invalid(L_FUNCSIG, 234);
        if (rawSize % fileAlignment != 0) Invalid(L_FUNCSIG, 235);
        if (va % sectionAlignment != 0) Invalid(L_FUNCSIG, 236);
        if (raw >= size) Invalid(L_FUNCSIG, 238);
        if (raw + rawSize < raw) Invalid(L_FUNCSIG, 239);
        if (raw + rawSize > size) Invalid(L_FUNCSIG, 240);
        const std::uint64_t span = RoundUp(section.virtualSize, sectionAlignment);
        // A damaged VirtualSize must not make the check allocate gigabytes
        // (and fail outside the image rules): no driver image comes near this.
        if (span < rawSize || imageSize + span > kMaxMemoryImage) Invalid(L_FUNCSIG, 242);
        if (va != imageSize) Invalid(L_FUNCSIG, 244);
        imageSize += span;
    }
    // headersEnd is the table end or a PointerToRawData checked above: inside the file.

    // The headers, then each section's raw data; zeros between and after.
    m_segments.clear();
    auto add = [this](std::uint64_t start, std::uint64_t end, const unsigned char* data) {
        if (start < end) {
            m_segments.push_back(Segment{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), data});
        }
    };
    add(0, headersEnd, b);
    std::uint64_t position = headersEnd;
    for (std::uint32_t i = 0; i < count; ++i) {
        const SectionFields section = ReadSection(table, i);
        add(position, section.virtualAddress, nullptr);
        add(section.virtualAddress, std::uint64_t(section.virtualAddress) + section.sizeOfRawData,
            b + section.pointerToRawData);
        position = std::uint64_t(section.virtualAddress) + section.sizeOfRawData;
    }
    add(position, imageSize, nullptr);
    m_imageSize = static_cast<std::uint32_t>(imageSize);
    m_imageBase = imageBase;
}

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
