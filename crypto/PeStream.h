// The byte string that an image signature covers: the memory image with the
// fields the loader or the running driver changes replaced by zeros (header
// fields, writable, discardable and signature sections, import address
// tables, relocated fields, the zero tails of sections). Handed out in
// chunks, so the covered string is never copied; over a container's
// segments the memory image is never built either.
#pragma once

#include <cstdint>
#include <vector>

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "crypto/PeContainer.h"
#include "crypto/SignatureAlgorithm.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

class PeStream : public LRefObject {
public:
    enum { ZeroChunkSize = 512 };

    // Over a memory image.
    explicit PeStream(LBuffer image);
    // Over the memory image the container described (PeContainer::Map), read
    // from the file, which must stay mapped while the stream is used.
    explicit PeStream(LPtrRef<PeContainer> container);
    ~PeStream() override;

    // 1 and the next chunk while bytes remain, 0 at the end. The first call
    // checks the image and raises InvalidImageException (51) when it is not
    // one whose covered bytes are well defined.
    unsigned int Get(const void*& data, unsigned int& length);
    // Feeds every remaining chunk to the algorithm's Update.
    void FeedTo(SignatureAlgorithm& algorithm);

private:
    struct Hole {
        std::uint32_t start;
        std::uint32_t end;
    };
    struct SectionSpan {
        std::uint32_t start;
        std::uint32_t dataEnd;  // start + min(VirtualSize, SizeOfRawData)
        std::uint32_t end;      // start + VirtualSize rounded up to SectionAlignment
        bool discardable;
    };

    // Where the headers put the parts the covered string is built from.
    struct Headers {
        std::uint64_t fileHeader;
        std::uint64_t optionalHeader;
        std::uint64_t directories;
        std::uint32_t optionalSize;
        std::uint32_t sectionCount;
        std::uint64_t tableEnd;  // the end of the section table
        bool pePlus;
        std::uint32_t sectionAlignment;
        std::uint32_t fileAlignment;
    };

    // 0, or a negative status when the image fails a check.
    int Prepare();
    // The steps of Prepare, each 0 or that status: the headers' checks, then
    // the sections' (recording their spans and holes).
    int ReadHeaders(Headers& headers) const;
    int ReadSections(const Headers& headers);
    // Sorts the holes and merges those that touch.
    void MergeHoles();
    void AddHeaderHoles(std::uint32_t fileHeader, std::uint32_t optionalHeader, std::uint32_t directories,
                        std::uint32_t optionalSize, std::uint32_t tableEnd, std::uint32_t firstSection);
    int AddImportHoles(std::uint32_t rva, std::uint32_t size, bool pePlus);
    int AddRelocationHoles(std::uint32_t rva, std::uint32_t size, bool pePlus);
    bool OverlapsDiscardable(std::uint64_t start, std::uint64_t end) const;
    void AddHole(std::uint64_t start, std::uint64_t end);
    // Copies `length` bytes of the image from `at` (inside the image).
    void Read(std::uint64_t at, unsigned char* out, std::uint32_t length) const;
    std::uint16_t Read16(std::uint64_t at) const;
    std::uint32_t Read32(std::uint64_t at) const;
    std::uint64_t Read64(std::uint64_t at) const;

    LBuffer m_image;
    LPtrRef<PeContainer> m_container;
    std::vector<PeContainer::Segment> m_segments;
    std::uint32_t m_size;
    std::size_t m_segment;  // the segment Get is in
    bool m_prepared;
    std::uint32_t m_position;
    std::vector<SectionSpan> m_sections;
    std::vector<Hole> m_holes;
    std::size_t m_nextHole;
    unsigned char m_zeros[ZeroChunkSize];
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
