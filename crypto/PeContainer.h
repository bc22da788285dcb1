// The memory image of a PE file, as the loader lays it out before relocation,
// with the header accessors that check each header before it is used.
#pragma once

#include <cstdint>

#include "base/LBuffer.h"
#include "base/LObject.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

class PeContainer : public LRefObject {
public:
    PeContainer();
    ~PeContainer() override;

    // Builds the memory image from a file of `size` bytes at `base`.
    void Initialize(const void* base, std::uint64_t size);
    // Builds and returns the memory image; also records the image base.
    LBuffer Load(const void* base, unsigned int size);

    std::uint64_t GetImageBase() const { return m_imageBase; }
    LBuffer GetImage() const { return m_image; }

    // Each accessor checks the file (base, size) up to what it returns and
    // raises InvalidImageException with the failing rule's location code.
    static const unsigned char* GetFileHeader(const void* base, std::uint64_t size);
    static bool IsPePlus(const void* base, std::uint64_t size);
    static const unsigned char* GetOptionalHeader32(const void* base, std::uint64_t size);
    static const unsigned char* GetOptionalHeader64(const void* base, std::uint64_t size);
    static const unsigned char* GetSectionHeaders(const void* base, std::uint64_t size);

private:
    std::uint64_t m_imageBase;
    LBuffer m_image;
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
