#include "crypto/PeValidator.h"

#include "base/LittleEndian.h"
#include "crypto/PeContainer.h"
#include "crypto/PeStream.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

PeValidator::PeValidator(LPtrRef<SignatureAlgorithm> algorithm, const void* base, std::uint64_t size, LBuffer record)
    : m_result(0)
{
    const std::uint64_t signatureSize = algorithm->GetSignatureSize();
    if (record.Size() != signatureSize + 8) return;
    const unsigned int s = static_cast<unsigned int>(signatureSize);
    const std::uint64_t trailer = Load64(record.Data() + s);

    // The memory image is read from the file segment by segment, never
    // built: copying a large driver would cost more than hashing it.
    LPtrRef<PeContainer> container(new PeContainer());
    container->Map(base, size);
    if (trailer != container->GetImageBase()) return;

    algorithm->Begin();
    LPtrRef<PeStream> stream(new PeStream(container));
    stream->FeedTo(*algorithm);
    // The image base is the last thing hashed.
    algorithm->Update(record, s, 8);
    m_result = algorithm->FinishVerify(LBuffer(record.Data(), s)) ? 1 : 0;
}

PeValidator::~PeValidator() = default;

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
