#include "drivermanagement/gen4/winnt/remservice02/Module.h"

#include <utility>

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

Module::Module(const LUnicodeString& serviceName, LPtrRef<BasePeModuleContainer> container)
    : BaseSystemModule(ImageFileName(serviceName), LPtrRef<BaseFileContainer>(std::move(container)))
{
}

Module::~Module() = default;

LUnicodeString Module::ImageFileName(const LUnicodeString& serviceName)
{
    LUnicodeString fileName = serviceName;
    fileName.Append(LUnicodeString(u".exe"));
    return fileName;
}

LUnicodeString Module::SystemRootPath(const LUnicodeString& serviceName)
{
    LUnicodeString path(u"%SystemRoot%\\system32\\");
    path.Append(ImageFileName(serviceName));
    return path;
}

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
