#include "crypto/PeSignatureRawReader.h"

#include <cstring>

#include "base/Assert.h"
#include "base/PeLayout.h"
#include "crypto/SigningException.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

using namespace PeLayout;

PeSignatureRawReader::PeSignatureRawReader() = default;

PeSignatureRawReader::~PeSignatureRawReader() = default;

LBuffer PeSignatureRawReader::Read(const void* base, std::uint64_t size, std::uint64_t need)
{
    const std::uint32_t offset = Locate(base, size, need);
    m_record.Assign(static_cast<const unsigned char*>(base) + offset, static_cast<unsigned int>(need));
    return m_record;
}

std::uint32_t PeSignatureRawReader::Locate(const void* base, std::uint64_t size, std::uint64_t need)
{
    const unsigned char* b = static_cast<const unsigned char*>(base);
    if (size > 0xFFFFFFFEu) RaiseCrypto<InvalidImageException>(L_FUNCSIG, 71);

    // Every header rule below answers the same code: the section cannot be located.
    bool located = size >= DosHeaderSize && Load16(b) == DosSignature;
    std::uint64_t lfanew = 0;
    std::uint32_t optionalSize = 0;
    std::uint32_t count = 0;
    if (located) {
        lfanew = Load32(b + LfanewOffset);
        located = lfanew <= size && size - lfanew >= 4 + FileHeaderSize && Load32(b + lfanew) == PeSignature;
    }
    if (located) {
        optionalSize = Load16(b + lfanew + 4 + FileSizeOfOptionalHeader);
        count = Load16(b + lfanew + 4 + FileNumberOfSections);
        const std::uint64_t tableEnd =
            lfanew + 4 + FileHeaderSize + optionalSize + std::uint64_t(count) * SectionHeaderSize;
        located = optionalSize != 0 && count != 0 && tableEnd <= size;
    }
    if (!located) RaiseCrypto<InvalidImageException>(L_FUNCSIG, 74);

    const unsigned char* table = b + lfanew + 4 + FileHeaderSize + optionalSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (std::memcmp(table + i * SectionHeaderSize, SignatureSectionName, sizeof(SignatureSectionName)) != 0) continue;
        const SectionFields section = ReadSection(table, i);
        if ((section.characteristics & ScnMemDiscardable) != 0) continue;
        const std::uint32_t rawSize = section.sizeOfRawData;
        if (section.virtualSize < need || rawSize < need) continue;

        const std::uint32_t raw = section.pointerToRawData;
        if (raw >= size || raw + rawSize < raw || raw + rawSize > size) {
            RaiseCrypto<InvalidImageException>(L_FUNCSIG, 74);
        }
        return raw;
    }
    RaiseCrypto<SignatureNotFoundException>(L_FUNCSIG, 75);
}

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
