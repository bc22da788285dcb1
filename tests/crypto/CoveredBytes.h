// The whole covered byte string a PeStream hands out, gathered chunk by chunk.
#pragma once

#include <vector>

#include "crypto/PeStream.h"

namespace CryptoTest {

inline std::vector<unsigned char> CoveredBytes(LCommon::Crypto::LiveImageSigning2::PeStream& stream)
{
    std::vector<unsigned char> bytes;
    const void* data = nullptr;
    unsigned int length = 0;
    while (stream.Get(data, length)) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + length);
    }
    return bytes;
}

}  // namespace CryptoTest
