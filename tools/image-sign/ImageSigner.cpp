#include "ImageSigner.h"

#include <cstring>

#include "Sha512Digest.h"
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

// The image base, little-endian: the signature covers it after the image's
// bytes and the record keeps it after the signature.
std::vector<std::uint8_t> ImageBaseTrailer(const std::vector<std::uint8_t>& file)
{
    LPtrRef<PeContainer> container(new PeContainer());
    container->Initialize(file.data(), file.size());
    std::uint64_t imageBase = container->GetImageBase();
    std::vector<std::uint8_t> trailer(8);
    for (auto& byte : trailer) {
        byte = static_cast<std::uint8_t>(imageBase);
        imageBase >>= 8;
    }
    return trailer;
}

// Begin and the covered bytes with the trailer, as the installer's check feeds them.
void FeedSignedMessage(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& trailer,
                       SignatureAlgorithm& algorithm)
{
    LPtrRef<PeContainer> container(new PeContainer());
    container->Initialize(file.data(), file.size());
    algorithm.Begin();
    LPtrRef<PeStream> stream(new PeStream(container->GetImage()));
    stream->FeedTo(algorithm);
    algorithm.Update(trailer.data(), static_cast<unsigned int>(trailer.size()));
}

void WriteRecord(std::vector<std::uint8_t>& file, std::uint32_t offset, const std::uint8_t* signature,
                 std::size_t size, const std::vector<std::uint8_t>& trailer)
{
    std::memcpy(file.data() + offset, signature, size);
    std::memcpy(file.data() + offset + size, trailer.data(), trailer.size());
}

}  // namespace

void SignImage(std::vector<std::uint8_t>& file, LPtrRef<SignatureAlgorithm> algorithm)
{
    const std::uint64_t signatureSize = algorithm->GetSignatureSize();
    const std::uint32_t offset = PeSignatureRawReader::Locate(file.data(), file.size(), signatureSize + 8);
    const std::vector<std::uint8_t> trailer = ImageBaseTrailer(file);
    FeedSignedMessage(file, trailer, *algorithm);
    const LBuffer signature = algorithm->FinishGenerate();
    WriteRecord(file, offset, signature.Data(), signature.Size(), trailer);
}

std::vector<std::uint8_t> DigestToSign(const std::vector<std::uint8_t>& file, std::uint64_t signatureSize)
{
    // Refused here already, not after the outside signer's work, when there is no room.
    PeSignatureRawReader::Locate(file.data(), file.size(), signatureSize + 8);
    LPtrRef<SignatureAlgorithm> digest(new Sha512Digest());
    FeedSignedMessage(file, ImageBaseTrailer(file), *digest);
    const LBuffer value = digest->FinishGenerate();
    return std::vector<std::uint8_t>(value.Data(), value.Data() + value.Size());
}

void AttachSignature(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& signature)
{
    const std::uint32_t offset = PeSignatureRawReader::Locate(file.data(), file.size(), signature.size() + 8);
    WriteRecord(file, offset, signature.data(), signature.size(), ImageBaseTrailer(file));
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
