// The service control manager's set-up, its model choices and the process's
// SC handles.
#include <winsim/ServiceManager.h>

#include <winsim/Machine.h>

#include "services/ServiceKeys.h"

namespace winsim {

ServiceManager::ServiceManager(Machine& machine)
    : m_machine(machine), m_self(std::make_shared<ServiceManager*>(this))
{
}

// Devices that outlive the manager (held by handles) stop calling back.
ServiceManager::~ServiceManager() = default;

void ServiceManager::SetDriverModel(const std::u16string& imageFileName, KernelDriverFactory factory)
{
    m_driverModels[UpperServiceName(imageFileName)] = std::move(factory);
}

void ServiceManager::SetServiceProgram(const std::u16string& imageFileName, ServiceProgramFactory factory)
{
    m_programModels[UpperServiceName(imageFileName)] = std::move(factory);
}

SC_HANDLE ServiceManager::OpenManagerHandle(DWORD access)
{
    const std::uintptr_t value = m_nextHandle;
    m_nextHandle += 4;
    m_handles[value] = ScHandle{true, access, std::u16string()};
    return reinterpret_cast<SC_HANDLE>(value);
}

SC_HANDLE ServiceManager::OpenServiceHandle(const std::u16string& name, DWORD access)
{
    const std::uintptr_t value = m_nextHandle;
    m_nextHandle += 4;
    m_handles[value] = ScHandle{false, access, name};
    return reinterpret_cast<SC_HANDLE>(value);
}

const ScHandle* ServiceManager::FindHandle(SC_HANDLE handle) const
{
    auto it = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_handles.end() ? nullptr : &it->second;
}

bool ServiceManager::CloseHandle(SC_HANDLE handle)
{
    auto it = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_handles.end()) {
        return false;
    }
    const ScHandle closed = it->second;
    m_handles.erase(it);
    if (!closed.isManager) {
        DeleteIfUnused(closed.service);
    }
    return true;
}

unsigned int ServiceManager::ServiceHandleCount(const std::u16string& name) const
{
    unsigned int count = 0;
    for (const auto& entry : m_handles) {
        if (!entry.second.isManager && SameRegistryName(entry.second.service, name)) {
            ++count;
        }
    }
    return count;
}

void ServiceManager::OnProcessEnd()
{
    std::map<std::uintptr_t, ScHandle> closed;
    closed.swap(m_handles);
    for (const auto& entry : closed) {
        if (!entry.second.isManager) {
            DeleteIfUnused(entry.second.service);
        }
    }
}

}  // namespace winsim
