#include "drivermanagement/gen4/winnt/remservice02/Registration.h"

#include <windows.h>

#include <initializer_list>

#include "drivermanagement/gen4/winnt/remservice02/Module.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

namespace {

LUnicodeString Joined(std::initializer_list<LUnicodeString> pieces)
{
    LUnicodeString text;
    for (const LUnicodeString& piece : pieces) {
        text.Append(piece);
    }
    return text;
}

}  // namespace

Registration::Registration(const LUnicodeString& serviceName, const LUnicodeString& productName)
    : BaseServiceRegistration(serviceName, DisplayName(serviceName, productName), Description(productName),
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                              ImagePath(serviceName), LUnicodeString(), LUnicodeStringArray(),
                              LUnicodeString(u"LocalSystem"), LUnicodeString())
{
}

Registration::~Registration() = default;

LUnicodeString Registration::DisplayName(const LUnicodeString& serviceName, const LUnicodeString& productName)
{
    return Joined({productName, u" Drivers Auto Removal (", serviceName, u")"});
}

LUnicodeString Registration::Description(const LUnicodeString& productName)
{
    return Joined({u"This service automatically uninstalls ", productName, u" drivers after ", productName,
                   u" is uninstalled. After the drivers are uninstalled, the service uninstalls itself as well. If ",
                   productName,
                   u" is reinstalled, the drivers as well as this service will be also reinstalled at the first run "
                   u"of the application. This service is not constantly operating and does not use memory. It is "
                   u"launched automatically on operating system startup and unloads itself from memory after "
                   u"completing all tasks described above."});
}

LUnicodeString Registration::ImagePath(const LUnicodeString& serviceName)
{
    return Joined({Module::SystemRootPath(serviceName), u" svc"});
}

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
