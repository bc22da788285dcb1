// Zeroing of key material and hash state that the compiler may not drop as a
// dead store.
#pragma once

#include <cstddef>

namespace LCommon {
namespace Crypto {

inline void SecureWipe(void* data, std::size_t length)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (length--) {
        *p++ = 0;
    }
}

}  // namespace Crypto
}  // namespace LCommon
