// The image-signature check over an image file: the record reader, the
// memory image (PeContainer), the covered byte string (PeStream) and the
// whole check (PeSignatureValidator with the product's key) on a file of
// the simulated machine.
//
// Invariants: the check answers 0 or 1 and the same again; a located record
// is exactly the requested size and the file's bytes at its offset; the
// covered string is exactly as long as the memory image, handed out in
// non-empty chunks that lie in the image or are zeros; read from the file's
// segments (as the check does) it is the same string as read from the
// built memory image, and both ways refuse the same files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "crypto/DigiSign3.h"
#include "crypto/PeContainer.h"
#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeSignatureValidator.h"
#include "crypto/PeStream.h"
#include "crypto/ProductSigningKey.h"
#include "crypto/Sha512.h"

using namespace LCommon::Crypto;
using namespace LCommon::Crypto::LiveImageSigning2;

namespace {

const char16_t kPath[] = u"C:\\Windows\\System32\\drivers\\qmfuzz.sys";
const std::uint64_t kRecordSize = 256 + 8;

LPtrRef<SignatureAlgorithm> ProductVerifier()
{
    LBuffer salt;
    salt.SetSize(64);
    return LPtrRef<SignatureAlgorithm>(
        new DigiSign3(kProductSigningKeyBits, LBuffer(kProductSigningModulus, sizeof(kProductSigningModulus)),
                      LBuffer(kProductSigningExponent, sizeof(kProductSigningExponent)), LBuffer(), LBuffer(),
                      LBuffer(), LBuffer(), LBuffer(), LBuffer(), salt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    winsim::Machine& machine = Fuzz::SharedMachine();
    machine.files.MakeFile(kPath, std::vector<unsigned char>(data, data + size));
    static LPtrRef<SignatureAlgorithm> verifier = ProductVerifier();

    std::uint32_t first = 2, second = 2;
    const bool firstRefused = Fuzz::Refused([&] { first = PeSignatureValidator(verifier, kPath).GetResult(); });
    const bool secondRefused = Fuzz::Refused([&] { second = PeSignatureValidator(verifier, kPath).GetResult(); });
    QM_FUZZ_EXPECT(firstRefused == secondRefused);
    if (!firstRefused) QM_FUZZ_EXPECT(first <= 1 && first == second);

    std::uint32_t offset = 0;
    LBuffer record;
    if (!Fuzz::Refused([&] {
            offset = PeSignatureRawReader::Locate(data, size, kRecordSize);
            PeSignatureRawReader reader;
            record = reader.Read(data, size, kRecordSize);
        })) {
        QM_FUZZ_EXPECT(record.Size() == kRecordSize);
        QM_FUZZ_EXPECT(offset + kRecordSize <= size);
        QM_FUZZ_EXPECT(std::memcmp(record.Data(), data + offset, kRecordSize) == 0);
    }

    LPtrRef<PeContainer> built(new PeContainer());
    LPtrRef<PeContainer> mapped(new PeContainer());
    const bool buildRefused = Fuzz::Refused([&] { built->Initialize(data, size); });
    const bool mapRefused = Fuzz::Refused([&] { mapped->Map(data, size); });
    QM_FUZZ_EXPECT(buildRefused == mapRefused);
    if (buildRefused) return 0;
    QM_FUZZ_EXPECT(built->GetImageBase() == mapped->GetImageBase());
    const LBuffer image = built->GetImage();
    QM_FUZZ_EXPECT(image.Size() == mapped->GetImageSize());

    // The covered string both ways, as a digest and a length.
    auto cover = [&](LPtrRef<PeStream> stream, const unsigned char* lo, const unsigned char* hi,
                     unsigned char digest[Sha512::DigestSize], std::uint64_t& covered) {
        Sha512 hash;
        covered = 0;
        std::uint64_t chunks = 0;
        const bool refused = Fuzz::Refused([&] {
            const void* chunk = nullptr;
            unsigned int length = 0;
            while (stream->Get(chunk, length)) {
                QM_FUZZ_EXPECT(length != 0);
                const unsigned char* bytes = static_cast<const unsigned char*>(chunk);
                if (!(bytes >= lo && bytes + length <= hi)) {
                    for (unsigned int i = 0; i < length; ++i) QM_FUZZ_EXPECT(bytes[i] == 0);
                }
                hash.Update(bytes, length);
                covered += length;
                QM_FUZZ_EXPECT(++chunks <= image.Size());
            }
        });
        hash.Finish(digest);
        return refused;
    };
    unsigned char fromImage[Sha512::DigestSize], fromFile[Sha512::DigestSize];
    std::uint64_t imageCovered = 0, fileCovered = 0;
    const bool imageRefused = cover(LPtrRef<PeStream>(new PeStream(image)), image.Data(),
                                    image.Data() + image.Size(), fromImage, imageCovered);
    const bool fileRefused =
        cover(LPtrRef<PeStream>(new PeStream(mapped)), data, data + size, fromFile, fileCovered);
    QM_FUZZ_EXPECT(imageRefused == fileRefused);
    if (imageRefused) return 0;
    QM_FUZZ_EXPECT(imageCovered == image.Size() && fileCovered == image.Size());
    QM_FUZZ_EXPECT(std::memcmp(fromImage, fromFile, sizeof(fromFile)) == 0);
    return 0;
}
