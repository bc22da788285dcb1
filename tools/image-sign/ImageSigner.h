// Signs a PE image in place: hashes the covered bytes of its memory image and
// the image base, exactly as the installer's check does, and writes the
// signature record into the image's ".lisign2" section.
#pragma once

#include <cstdint>
#include <vector>

#include "base/LPtrRef.h"
#include "crypto/SignatureAlgorithm.h"

namespace ImageSign {

// Raises the product's exceptions when the image cannot carry a signature.
void SignImage(std::vector<std::uint8_t>& file, LPtrRef<LCommon::Crypto::SignatureAlgorithm> algorithm);

// The SHA-512 digest of what a signature of `signatureSize` bytes covers (the
// covered bytes and the image base), for a signer outside this program to
// sign with RSA-PSS. Raises like SignImage when the image has no room for
// such a record.
std::vector<std::uint8_t> DigestToSign(const std::vector<std::uint8_t>& file, std::uint64_t signatureSize);
// Writes a signature made elsewhere over DigestToSign, and the image base,
// into the record. Checking it is the caller's business.
void AttachSignature(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& signature);

// The Windows image checksum of the file with its CheckSum field taken as zero.
std::uint32_t ComputeChecksum(const std::vector<std::uint8_t>& file);
// Writes ComputeChecksum into the CheckSum field (which is not covered by the signature).
void UpdateChecksum(std::vector<std::uint8_t>& file);

}  // namespace ImageSign
