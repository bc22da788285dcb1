// The memory image of a PE file, as the loader lays it out before relocation,
// with the header accessors that check each header before it is used. The
// image is described as segments of the file and of zeros (Map), and built
// as one buffer only on request (Initialize, Load).
#pragma once

#include <cstdint>
#include <vector>

#include "base/LBuffer.h"
#include "base/LObject.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

class PeContainer : public LRefObject {
public:
    // `length` bytes of the memory image from `start`: the file's bytes at
    // `data`, or zeros where data is null.
    struct Segment {
        std::uint32_t start;
        std::uint32_t length;
        const unsigned char* data;
    };

    PeContainer();
    ~PeContainer() override;

    // Builds the memory image from a file of `size` bytes at `base`.
    void Initialize(const void* base, std::uint64_t size);
    // Builds and returns the memory image; also records the image base.
    LBuffer Load(const void* base, unsigned int size);
    // Checks the file by the same rules and records the segments and the
    // image base without building the image (a large image is never copied);
    // the file must stay mapped while the segments are read.
    void Map(const void* base, std::uint64_t size);

    std::uint64_t GetImageBase() const { return m_imageBase; }
    LBuffer GetImage() const { return m_image; }
    // In order, without gaps, from 0 to GetImageSize(); set by all three.
    const std::vector<Segment>& GetSegments() const { return m_segments; }
    std::uint32_t GetImageSize() const { return m_imageSize; }

    // Each accessor checks the file (base, size) up to what it returns and
    // raises InvalidImageException with the failing rule's location code.
    static const unsigned char* GetFileHeader(const void* base, std::uint64_t size);
    static bool IsPePlus(const void* base, std::uint64_t size);
    static const unsigned char* GetOptionalHeader32(const void* base, std::uint64_t size);
    static const unsigned char* GetOptionalHeader64(const void* base, std::uint64_t size);
    static const unsigned char* GetSectionHeaders(const void* base, std::uint64_t size);

private:
    // The checks and the segments of Load and Map.
    void Layout(const void* base, unsigned int size);
    LBuffer Build() const;

    std::uint64_t m_imageBase;
    LBuffer m_image;
    std::vector<Segment> m_segments;
    std::uint32_t m_imageSize;
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
