#include "drivermanagement/gen4/winnt/DriverDevice.h"

#include <windows.h>

#include "base/Assert.h"
#include "base/LBuffer.h"
#include "drivermanagement/BaseModuleContainer.h"
#include "drivermanagement/BaseObject.h"
#include "drivermanagement/gen4/winnt/DriverStateReply.h"
#include "system/File.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

using LCommon::System::File;
using LCommon::System::Handle;

namespace {

// Nobody else is kept out: the driver's own users hold it open too.
const unsigned int kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const unsigned long long kMajorMinorMask = 0xFFFFFFFF00000000ull;

LPtrRef<File> OpenDevice(const LUnicodeString& devicePath, unsigned int flags)
{
    return LPtrRef<File>(new File(devicePath, File::Read, kShareAll, flags, OPEN_EXISTING));
}

// What the driver answers; a driver with more to say than the query has room
// for has answered nothing it can be judged by.
LBuffer QueryState(File& device, unsigned int controlCode)
{
    try {
        return device.Control(controlCode, LBuffer(), DriverStateReply::kSize, 0);
    } catch (const File::MoreDataException&) {
        return LBuffer();
    }
}

[[noreturn]] void RaiseRefusal(DriverDevice::Refusal refusal, const char* signature, int line)
{
    BreakpointIfDebugged();
    switch (refusal) {
    case DriverDevice::RefusalIncompatibleOs:
        throw BaseObject::IncompatibleOsException(signature, line);
    case DriverDevice::RefusalUsageConflict:
        throw BaseObject::UsageConflictException(signature, line);
    case DriverDevice::RefusalSafeMode:
        throw BaseObject::SafeModeDetectedException(signature, line);
    }
    L_UNREACHABLE();
}

}  // namespace

unsigned int DriverDevice::IsPresent(const LUnicodeString& devicePath)
{
    try {
        OpenDevice(devicePath, 0);
    } catch (const File::NotFoundException&) {
        return 0;
    }
    return 1;
}

unsigned int DriverDevice::IsStateCurrent(const LUnicodeString& devicePath, unsigned int controlCode,
                                          unsigned int buildType, unsigned long long version,
                                          unsigned long long targetOsVersion)
{
    LBuffer answer;
    try {
        LPtrRef<File> device = OpenDevice(devicePath, 0);
        answer = QueryState(*device, controlCode);
    } catch (const File::NotFoundException&) {
        return 0;
    }
    const DriverStateReply reply(answer);
    if (buildType != BaseModuleContainer::BuildAny && reply.GetBuildType() != DriverStateReply::kUnknownBuildType &&
        reply.GetBuildType() != buildType) {
        return 0;
    }
    // A newer running driver is as good as the carried one. The driver tells
    // major and minor only: a wanted build or revision it cannot confirm
    // would have it replaced at every install.
    if (version != BaseModuleContainer::AnyVersion && reply.GetVersion() != DriverStateReply::kUnknownVersion &&
        reply.GetVersion() < (version & kMajorMinorMask)) {
        return 0;
    }
    if (targetOsVersion != BaseModuleContainer::AnyVersion &&
        reply.GetTargetOsVersion() != DriverStateReply::kUnknownVersion &&
        reply.GetTargetOsVersion() != (targetOsVersion & kMajorMinorMask)) {
        return 0;
    }
    return 1;
}

LPtrRef<Handle> DriverDevice::Open(const LUnicodeString& devicePath, unsigned int flags, const RefusalCode* refusals,
                                   unsigned int refusalCount, const char* signature, int line)
{
    try {
        return OpenDevice(devicePath, flags)->GetHandle();
    } catch (const File::Exception& failure) {
        for (unsigned int i = 0; i < refusalCount; ++i) {
            if (refusals[i].error == failure.GetWindowsError()) {
                RaiseRefusal(refusals[i].refusal, signature, line);
            }
        }
        throw;
    }
}

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
