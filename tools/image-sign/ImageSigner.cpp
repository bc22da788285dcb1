#include "ImageSigner.h"

#include <cstring>

#include "crypto/PeContainer.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeStream.h"

using namespace LCommon::Crypto;
using namespace LCommon::Crypto::LiveImageSigning2;

namespace ImageSign {

namespace {

const std::uint32_t kChecksumOffset = 64;  // inside the optional header, same for PE32 and PE32+

std::uint32_t ChecksumFieldOffset(const std::vector<std::uint8_t>& file)
{
    const unsigned char* header = PeContainer::GetFileHeader(file.data(), file.size());
    return static_cast<std::uint32_t>(header - file.data()) + 20 + kChecksumOffset;
}

}  // namespace

void SignImage(std::vector<std::uint8_t>& file, LPtrRef<SignatureAlgorithm> algorithm)
{
    const std::uint64_t signatureSize = algorithm->GetSignatureSize();
    const std::uint32_t offset = PeSignatureRawReader::Locate(file.data(), file.size(), signatureSize + 8);

    LPtrRef<PeContainer> container(new PeContainer());
    container->Initialize(file.data(), file.size());
    std::uint8_t trailer[8];
    std::uint64_t imageBase = container->GetImageBase();
    for (int i = 0; i < 8; ++i) {
        trailer[i] = static_cast<std::uint8_t>(imageBase);
        imageBase >>= 8;
    }

    algorithm->Begin();
    LPtrRef<PeStream> stream(new PeStream(container->GetImage()));
    stream->FeedTo(*algorithm);
    algorithm->Update(trailer, 8);
    const LBuffer signature = algorithm->FinishGenerate();

    std::memcpy(file.data() + offset, signature.Data(), signature.Size());
    std::memcpy(file.data() + offset + signature.Size(), trailer, 8);
}

std::uint32_t ComputeChecksum(const std::vector<std::uint8_t>& file)
{
    const std::uint32_t field = ChecksumFieldOffset(file);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        if (i == field || i == field + 2) continue;
        std::uint32_t word = file[i];
        if (i + 1 < file.size()) word |= std::uint32_t(file[i + 1]) << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(file.size());
}

void UpdateChecksum(std::vector<std::uint8_t>& file)
{
    const std::uint32_t field = ChecksumFieldOffset(file);
    if (file.size() < field + 4) return;
    const std::uint32_t checksum = ComputeChecksum(file);
    for (int i = 0; i < 4; ++i) file[field + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
}

}  // namespace ImageSign
