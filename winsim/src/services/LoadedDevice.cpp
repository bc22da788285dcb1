#include <winsim/ServiceManager.h>

#include <winsim/errors.h>

namespace winsim {

LoadedDevice::LoadedDevice(std::u16string linkName, std::shared_ptr<DriverModel> model, std::u16string service,
                           std::weak_ptr<ServiceManager*> manager)
    : m_linkName(std::move(linkName)),
      m_model(std::move(model)),
      m_service(std::move(service)),
      m_manager(std::move(manager))
{
}

DWORD LoadedDevice::Open(DWORD desiredAccess)
{
    const DWORD error = m_model->Open(desiredAccess);
    if (error == ERROR_SUCCESS) {
        ++m_openHandles;
    }
    return error;
}

void LoadedDevice::Close()
{
    m_model->Close();
    if (m_openHandles != 0 && --m_openHandles == 0) {
        // A driver whose stop waited for its devices may unload now.
        if (std::shared_ptr<ServiceManager*> manager = m_manager.lock()) {
            (*manager)->OnDeviceIdle(m_service);
        }
    }
}

DWORD LoadedDevice::DeviceIoControl(const IoRequest& request, std::vector<unsigned char>& output)
{
    return m_model->DeviceIoControl(request, output);
}

}  // namespace winsim
