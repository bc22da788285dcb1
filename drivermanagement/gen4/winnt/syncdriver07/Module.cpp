#include "drivermanagement/gen4/winnt/syncdriver07/Module.h"

#include <utility>

#include "base/LBuffer.h"
#include "crypto/CryptoException.h"
#include "crypto/DigiSign3.h"
#include "crypto/PeSignatureValidator.h"
#include "crypto/ProductSigningKey.h"
#include "drivermanagement/gen4/winnt/DriverName.h"
#include "system/File.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

using LCommon::Crypto::CryptoException;
using LCommon::Crypto::DigiSign3;
using LCommon::Crypto::SignatureAlgorithm;
using LCommon::Crypto::LiveImageSigning2::PeSignatureValidator;
using LCommon::System::File;

namespace {

// Verification reads only the salt's length.
const unsigned int kSaltSize = 64;

LPtrRef<SignatureAlgorithm> ProductVerifier()
{
    LBuffer salt;
    salt.SetSize(kSaltSize);
    return LPtrRef<SignatureAlgorithm>(
        new DigiSign3(LCommon::Crypto::kProductSigningKeyBits,
                      LBuffer(LCommon::Crypto::kProductSigningModulus, sizeof(LCommon::Crypto::kProductSigningModulus)),
                      LBuffer(LCommon::Crypto::kProductSigningExponent,
                              sizeof(LCommon::Crypto::kProductSigningExponent)),
                      LBuffer(), LBuffer(), LBuffer(), LBuffer(), LBuffer(), LBuffer(), salt));
}

}  // namespace

Module::Module(LUnicodeString name, LPtrRef<BasePeModuleContainer> container, unsigned int signatureCheck)
    : BaseDriverModule(DriverName::ImageFileName(name), std::move(container)), m_signatureCheck(signatureCheck)
{
}

Module::~Module() = default;

unsigned int Module::IsInstalledUpToDate()
{
    if (BaseDriverModule::IsInstalledUpToDate() == 0) {
        return 0;
    }
    if (m_signatureCheck != kVerifySignature) {
        return 1;
    }
    return IsSignatureValid();
}

// A signature that cannot be checked reads as a stale image: the installer
// then writes its own, signed one.
unsigned int Module::IsSignatureValid()
{
    try {
        PeSignatureValidator validator(ProductVerifier(), m_filePathName);
        return validator.GetResult() != 0 ? 1 : 0;
    } catch (const CryptoException&) {
        return 0;
    } catch (const File::NotFoundException&) {
        return 0;
    }
}

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
