#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

namespace {

LUnicodeString Joined(const char16_t* before, const LUnicodeString& name, const char16_t* after)
{
    LUnicodeString text(before);
    text.Append(name);
    text.Append(LUnicodeString(after));
    return text;
}

}  // namespace

LUnicodeString DriverName::ImageFileName(const LUnicodeString& name)
{
    return Joined(u"", name, u".sys");
}

LUnicodeString DriverName::RegisteredImagePath(const LUnicodeString& name)
{
    return Joined(u"system32\\drivers\\", name, u".sys");
}

LUnicodeString DriverName::EventMessageFile(const LUnicodeString& name)
{
    return Joined(u"%SystemRoot%\\system32\\drivers\\", name, u".sys");
}

LUnicodeString DriverName::DisplayName(const LUnicodeString& productName, const char16_t* kind,
                                       const LUnicodeString& name)
{
    LUnicodeString text(productName);
    text.Append(u' ');
    text.Append(LUnicodeString(kind));
    text.Append(Joined(u" (", name, u")"));
    return text;
}

LUnicodeString DriverName::MainDevicePath(const LUnicodeString& name)
{
    return Joined(u"\\\\.\\", name, u"");
}

LUnicodeString DriverName::ControlDevicePath(const LUnicodeString& name)
{
    return Joined(u"\\\\.\\", name, u"i");
}

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
