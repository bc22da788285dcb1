// The names a component driver's settings are made of, all derived from the
// driver's name N: its image file, its image path as registered, its event
// message file, its display name and its two devices.
#pragma once

#include "base/LUnicodeString.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverName {
public:
    // N.sys
    static LUnicodeString ImageFileName(const LUnicodeString& name);
    // system32\drivers\N.sys, relative to the system root as the service
    // manager reads a kernel driver's path.
    static LUnicodeString RegisteredImagePath(const LUnicodeString& name);
    // %SystemRoot%\system32\drivers\N.sys: the image holds the driver's messages.
    static LUnicodeString EventMessageFile(const LUnicodeString& name);
    // P + " " + kind + " (" + N + ")", e.g. "Quillmarsh Synchronization Driver (tg5ohrxe)".
    static LUnicodeString DisplayName(const LUnicodeString& productName, const char16_t* kind,
                                      const LUnicodeString& name);
    // \\.\N, the device the driver's users open.
    static LUnicodeString MainDevicePath(const LUnicodeString& name);
    // \\.\Ni, the device the installer talks to.
    static LUnicodeString ControlDevicePath(const LUnicodeString& name);
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
