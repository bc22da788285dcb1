#include <winsim/Devices.h>

#include <winsim/NameCompare.h>
#include <winsim/errors.h>

namespace winsim {

DriverModel::~DriverModel() = default;

DWORD DriverModel::Open(DWORD)
{
    return ERROR_SUCCESS;
}

void DriverModel::Close() {}

bool DeviceNamespace::CreateDevice(const std::u16string& linkName, const std::u16string& deviceName,
                                   std::shared_ptr<DriverModel> model)
{
    if (linkName.empty() || !model || Find(linkName)) {
        return false;
    }
    m_devices.push_back(Device{linkName, deviceName, std::move(model)});
    return true;
}

bool DeviceNamespace::RemoveDevice(const std::u16string& linkName)
{
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (NamesEqual(it->linkName, linkName)) {
            m_devices.erase(it);
            return true;
        }
    }
    return false;
}

const Device* DeviceNamespace::Find(const std::u16string& linkName) const
{
    for (const Device& device : m_devices) {
        if (NamesEqual(device.linkName, linkName)) {
            return &device;
        }
    }
    return nullptr;
}

}  // namespace winsim
