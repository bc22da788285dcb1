// Lifetime references that fall back on the running driver: where the
// registry may not be written (a standard user), the attach or detach is
// handed to the driver's control device, which keeps the record itself.
//
// Attach message (little-endian):
//   0  4  mode: 0 file-bound, 1 time-bound
//   4  1  automatic flag (low byte)
//   5  3  zero
//   8  2  16, where the unique string starts
//   10 2  bytes of the unique string with its NUL
//   12 2  mode 0: 16 (the drivers read it so); mode 1: 0
//   14 2  mode 0: bytes of the file path with its NUL; mode 1: 0
//   16 .. the unique string, UTF-16LE with NUL; mode 0: then the file path, likewise
// Detach message: the unique string, UTF-16LE with its NUL.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/GenericLifeTime.h"

namespace DriverManagement {
namespace Gen4 {

class GenericLifeTime : public DriverManagement::GenericLifeTime {
public:
    GenericLifeTime(LUnicodeString serviceName, LUnicodeString unique, LUnicodeString filePathName);

    // Where writing the registry is denied, the driver records the holder;
    // where the driver cannot be reached either, the registry's denial is
    // what the caller sees.
    void Attach(unsigned int automatic) override;
    void Detach() override;

    // Sends the message to an existing device; the device answers nothing.
    virtual void AttachByDevice(LUnicodeString deviceName, unsigned int controlCode, unsigned int automatic);
    virtual void DetachByDevice(LUnicodeString deviceName, unsigned int controlCode);
    // Each component names its own control device.
    virtual void AttachThroughDriver(unsigned int automatic) = 0;
    virtual void DetachThroughDriver() = 0;

protected:
    ~GenericLifeTime() override;
};

}  // namespace Gen4
}  // namespace DriverManagement
