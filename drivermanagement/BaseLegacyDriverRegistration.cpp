#include "drivermanagement/BaseLegacyDriverRegistration.h"

#include <windows.h>
#include <setupapi.h>

#include <vector>

#include "base/TextBoundary.h"
#include "system/LateBound.h"
#include "system/ServiceControlService.h"

namespace DriverManagement {

namespace LateBound = LCommon::System::LateBound;
using LCommon::System::ServiceControl::Service;

namespace {

const char16_t kLegacyDriverClass[] = u"LegacyDriver";
const DWORD kFirstClassCount = 4;
// Service names are at most 256 units; 260 is what is read.
const unsigned int kServiceUnits = 260;

// Destroys a device information set on every path out.
class DeviceInfoSet {
public:
    explicit DeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~DeviceInfoSet()
    {
        if (m_set != INVALID_HANDLE_VALUE) {
            LateBound::SetupDiDestroyDeviceInfoList(m_set);
        }
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    HDEVINFO Get() const { return m_set; }

private:
    HDEVINFO m_set;
};

// The classes of that name; empty when there are none or the system cannot
// tell.
std::vector<GUID> ClassGuids(const char16_t* className)
{
    std::vector<GUID> guids(kFirstClassCount);
    for (;;) {
        DWORD required = 0;
        if (LateBound::SetupDiClassGuidsFromNameW(ApiText(className), guids.data(), static_cast<DWORD>(guids.size()),
                                                  &required)) {
            guids.resize(required < guids.size() ? required : guids.size());
            return guids;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::vector<GUID>();
        }
        // A size that does not grow would ask forever: double it instead.
        guids.resize(required > guids.size() ? required : guids.size() * 2);
    }
}

// Removes the first device of the class whose service is `service`.
bool RemoveFromClass(const GUID& classGuid, const LUnicodeString& service)
{
    DeviceInfoSet set(LateBound::SetupDiGetClassDevsW(&classGuid, nullptr, nullptr, 0));
    if (set.Get() == INVALID_HANDLE_VALUE) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof(device);
        if (!LateBound::SetupDiEnumDeviceInfo(set.Get(), index, &device)) {
            return false;
        }
        // One unit more than is read keeps the text terminated.
        char16_t name[kServiceUnits + 1] = {};
        if (!LateBound::SetupDiGetDeviceRegistryPropertyW(set.Get(), &device, SPDRP_SERVICE, nullptr,
                                                          reinterpret_cast<PBYTE>(name),
                                                          kServiceUnits * sizeof(char16_t), nullptr)) {
            continue;
        }
        if (service.EqualsNoCase(LUnicodeString(name))) {
            LateBound::SetupDiCallClassInstaller(DIF_REMOVE, set.Get(), &device);
            return true;
        }
    }
}

}  // namespace

BaseLegacyDriverRegistration::BaseLegacyDriverRegistration(LUnicodeString name, LUnicodeString displayName,
                                                           LUnicodeString description, unsigned int startType,
                                                           unsigned int errorControl, LUnicodeString imagePath,
                                                           LUnicodeString loadOrderGroup,
                                                           LUnicodeStringArray dependencies)
    : BaseServiceRegistration(name, displayName, description, Service::KernelDriver, startType, errorControl,
                              imagePath, loadOrderGroup, dependencies, LUnicodeString(), LUnicodeString())
{
    // Whether a driver may go with its last holder rests on whether this
    // installer made it, which an interrupted installation must not lose.
    MarkCreation();
}

BaseLegacyDriverRegistration::~BaseLegacyDriverRegistration() = default;

RemoveResult BaseLegacyDriverRegistration::Remove(unsigned int deactivate)
{
    const RemoveResult result = BaseServiceRegistration::Remove(deactivate);
    RemoveDeviceNode();
    return result;
}

bool BaseLegacyDriverRegistration::RemoveDeviceNode()
{
    for (const GUID& classGuid : ClassGuids(kLegacyDriverClass)) {
        if (RemoveFromClass(classGuid, m_name)) {
            return true;
        }
    }
    return false;
}

}  // namespace DriverManagement
