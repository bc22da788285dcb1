#include "ImagePreparer.h"

#include <cstring>

#include "crypto/PeContainer.h"
#include "base/PeLayout.h"
#include "crypto/PeSignatureRawReader.h"

using namespace LCommon::Crypto::LiveImageSigning2;
using namespace LCommon::PeLayout;
using LCommon::Load16;
using LCommon::Load32;

namespace ImageSign {

std::vector<std::string> PrepareImage(std::vector<std::uint8_t>& file, std::uint64_t recordSize)
{
    std::vector<std::string> changes;
    const bool pePlus = PeContainer::IsPePlus(file.data(), file.size());
    const unsigned char* o = pePlus ? PeContainer::GetOptionalHeader64(file.data(), file.size())
                                    : PeContainer::GetOptionalHeader32(file.data(), file.size());
    unsigned char* table = const_cast<unsigned char*>(PeContainer::GetSectionHeaders(file.data(), file.size()));
    const std::uint32_t count = Load16(o - FileHeaderSize + FileNumberOfSections);
    const std::uint32_t directoryCount = Load32(o + (pePlus ? OptionalRvaCount64 : OptionalRvaCount32));
    const unsigned char* directories = o + (pePlus ? OptionalBaseSize64 : OptionalBaseSize32);

    for (std::uint32_t index : {std::uint32_t(DirectoryImport), std::uint32_t(DirectoryBaseRelocation)}) {
        if (index >= directoryCount) continue;
        const std::uint64_t rva = Load32(directories + 8 * index);
        const std::uint64_t end = rva + Load32(directories + 8 * index + 4);
        if (rva == 0) continue;
        for (std::uint32_t i = 0; i < count; ++i) {
            unsigned char* s = table + i * SectionHeaderSize;
            const std::uint64_t va = Load32(s + SectionVirtualAddress);
            const std::uint64_t vs = Load32(s + SectionVirtualSize);
            const std::uint32_t characteristics = Load32(s + SectionCharacteristics);
            if (rva < va + vs && va < end && (characteristics & ScnMemDiscardable) != 0) {
                const std::uint32_t cleared = characteristics & ~std::uint32_t(ScnMemDiscardable);
                for (int b = 0; b < 4; ++b) s[SectionCharacteristics + b] = static_cast<unsigned char>(cleared >> (8 * b));
                char name[9] = {0};
                std::memcpy(name, s, 8);
                changes.push_back(std::string("section ") + name + ": no longer discardable (holds the " +
                                  (index == DirectoryImport ? "import" : "relocation") + " directory)");
            }
        }
    }
    // Raises when there is no place for the record.
    PeSignatureRawReader::Locate(file.data(), file.size(), recordSize);
    return changes;
}

}  // namespace ImageSign
