// The synchronization driver's image (name + ".sys" in the drivers
// directory). Beyond the PE module rule, an installed image may have to
// carry a valid signature of the product key; one that does not is
// rewritten.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseDriverModule.h"
#include "drivermanagement/BasePeModuleContainer.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

class Module : public BaseDriverModule {
public:
    // The mode that asks for the signature check; any other skips it.
    static constexpr unsigned int kVerifySignature = 2;

    Module(LUnicodeString name, LPtrRef<BasePeModuleContainer> container, unsigned int signatureCheck);

    unsigned int IsInstalledUpToDate() override;

protected:
    ~Module() override;

private:
    unsigned int IsSignatureValid();

    unsigned int m_signatureCheck;
};

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
