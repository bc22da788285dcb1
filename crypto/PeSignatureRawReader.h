// Reads the signature record from the ".lisign2" section of a PE file.
#pragma once

#include <cstdint>

#include "base/LBuffer.h"
#include "base/LObject.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

// The signature record's section: exactly these eight bytes, no terminator.
const char SignatureSectionName[8] = {'.', 'l', 'i', 's', 'i', 'g', 'n', '2'};
// Sections whose name starts with this are never part of the signed bytes.
const unsigned int SignaturePrefixLength = 7;

class PeSignatureRawReader : public LObject {
public:
    PeSignatureRawReader();
    ~PeSignatureRawReader() override;

    // The first `need` bytes of the first section named exactly ".lisign2"
    // that is not discardable and whose virtual and raw sizes are both at
    // least `need`.
    LBuffer Read(const void* base, std::uint64_t size, std::uint64_t need);
    // The file offset of that record, by the same rules and with the same
    // exceptions: where a signing tool writes it.
    static std::uint32_t Locate(const void* base, std::uint64_t size, std::uint64_t need);

    LBuffer GetRecord() const { return m_record; }

private:
    LBuffer m_record;
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
