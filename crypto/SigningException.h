// Failures of the image-signature check: the image is not one these rules
// accept, or it carries no usable signature section.
#pragma once

#include "crypto/CryptoException.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

class SigningException : public CryptoException {
public:
    SigningException(const char* signature, int location) : CryptoException(signature, location) {}
    L_EXCEPTION_CLONE(SigningException)
};

class InvalidImageException : public SigningException {
public:
    InvalidImageException(const char* signature, int location) : SigningException(signature, location) {}
    L_EXCEPTION_CLONE(InvalidImageException)
};

class SignatureNotFoundException : public InvalidImageException {
public:
    SignatureNotFoundException(const char* signature, int location) : InvalidImageException(signature, location) {}
    L_EXCEPTION_CLONE(SignatureNotFoundException)
};

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
