// Failures of the image-signature check: the image is not one these rules
// accept, or it carries no usable signature section.
#pragma once

#include "crypto/CryptoException.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

L_CRYPTO_EXCEPTION(SigningException, CryptoException);
L_CRYPTO_EXCEPTION(InvalidImageException, SigningException);
L_CRYPTO_EXCEPTION(SignatureNotFoundException, InvalidImageException);

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
