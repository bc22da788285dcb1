// The registration of a kernel driver. Windows may have made a device node
// of the "LegacyDriver" setup class for it; removal takes that node too, so
// no phantom device stays behind.
#pragma once

#include "drivermanagement/BaseServiceRegistration.h"

namespace DriverManagement {

class BaseLegacyDriverRegistration : public BaseServiceRegistration {
public:
    // A kernel driver runs under no account.
    BaseLegacyDriverRegistration(LUnicodeString name, LUnicodeString displayName, LUnicodeString description,
                                 unsigned int startType, unsigned int errorControl, LUnicodeString imagePath,
                                 LUnicodeString loadOrderGroup, LUnicodeStringArray dependencies);

    // The registration's result; the device node goes best effort, even
    // when there was no registration left.
    RemoveResult Remove(unsigned int deactivate) override;

    // Removes the first "LegacyDriver" device node whose service is this
    // driver (names compared case-insensitively). False when there was none
    // or the device functions failed; nothing is raised.
    virtual bool RemoveDeviceNode();

protected:
    ~BaseLegacyDriverRegistration() override;
};

}  // namespace DriverManagement
