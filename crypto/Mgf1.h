// MGF1 mask generation (RFC 3447, B.2.1) over SHA-1.
#pragma once

#include <cstddef>

#include "crypto/Sha1.h"

namespace LCommon {
namespace Crypto {

class Mgf1 {
public:
    // XORs the mask generated from the seed into target[0, length). The hash
    // object is the caller's, so no state is allocated per call; it is left reset.
    static void ApplyMask(Sha1& hash, const unsigned char* seed, std::size_t seedLength, unsigned char* target,
                          std::size_t length);
};

}  // namespace Crypto
}  // namespace LCommon
