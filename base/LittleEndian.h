// Little-endian loads of the integers in file formats (PE headers, the
// payload overlay): bytes are read one by one, so neither the host's byte
// order nor the field's alignment matters. The caller has checked that the
// bytes lie inside its buffer.
#pragma once

#include <cstdint>

namespace LCommon {

inline std::uint16_t Load16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Load32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

inline std::uint64_t Load64(const unsigned char* p)
{
    return std::uint64_t(Load32(p)) | (std::uint64_t(Load32(p + 4)) << 32);
}

}  // namespace LCommon
