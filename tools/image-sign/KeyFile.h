// Key files of image-sign: plain text, one RSA component per line in
// hexadecimal (most significant digit first), in key order n, e, d, p, q,
// dP, dQ, qInv; a public key file has only n and e. Lines starting with '#'
// are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/LPtrRef.h"
#include "crypto/SignatureAlgorithm.h"

namespace ImageSign {

struct RsaKeyComponents {
    // Big-endian, without leading zero bytes; absent components are empty.
    std::vector<std::uint8_t> components[8];

    std::uint64_t Bits() const;
    bool HasPrivatePart() const { return !components[2].empty(); }
};

// Throws std::runtime_error with a message naming the file and line.
RsaKeyComponents ReadKeyFile(const std::string& path);
void WriteKeyFile(const std::string& path, const RsaKeyComponents& key, bool publicOnly);
// Reads the text that `openssl pkey -text -noout` prints for an RSA private key.
RsaKeyComponents ParseOpensslText(const std::string& text);

// A DigiSign3 over the key with the given salt; only n and e when publicOnly.
LPtrRef<LCommon::Crypto::SignatureAlgorithm> MakeAlgorithm(const RsaKeyComponents& key, bool publicOnly,
                                                           const std::vector<std::uint8_t>& salt);

}  // namespace ImageSign
