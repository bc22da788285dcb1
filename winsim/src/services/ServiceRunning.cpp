// Starting, controlling and stopping services: drivers load through their
// driver models and create their devices, programs run through their
// program models.
#include <winsim/ServiceManager.h>

#include <algorithm>

#include <winsim/Machine.h>
#include <winsim/NameCompare.h>
#include <winsim/errors.h>

#include "services/ServiceImagePath.h"
#include "services/ServiceKeys.h"

namespace winsim {

namespace {

// What loads for a driver image that no model was registered for: a driver
// that creates no devices and unloads when asked.
class PlainDriver : public KernelDriver {
public:
    DWORD Start(std::vector<DeviceDefinition>*) override { return ERROR_SUCCESS; }
};

bool IsActive(const ServiceRuntime* runtime)
{
    return runtime && runtime->state != SERVICE_STOPPED;
}

bool IsPending(DWORD state)
{
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
           state == SERVICE_PAUSE_PENDING;
}

bool IsDefinedControl(DWORD control)
{
    return (control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_INTERROGATE) ||
           (control >= SERVICE_CONTROL_PARAMCHANGE && control <= SERVICE_CONTROL_NETBINDDISABLE) ||
           (control >= 128 && control <= 255);
}

// The model the factory registered for the image's file name makes for the
// image; null when none is registered or the factory declines. The model
// belongs to the name the configuration gives, also when the file in use
// was renamed since.
template <class Factories>
auto ModelFor(const Factories& factories, const std::u16string& configuredPath, const ServiceImage& image)
    -> decltype(factories.begin()->second(image))
{
    auto factory = factories.find(UpperServiceName(ImageFileName(configuredPath)));
    if (factory == factories.end()) {
        return nullptr;
    }
    return factory->second(image);
}

// What a program's handler answer means to the caller of ControlService.
DWORD HandlerAnswer(DWORD answer)
{
    return answer == ERROR_CALL_NOT_IMPLEMENTED ? static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL) : answer;
}

}  // namespace

ServiceRuntime& ServiceManager::RuntimeOf(const std::u16string& name)
{
    return m_runtime[UpperServiceName(name)];
}

const ServiceRuntime* ServiceManager::Runtime(const std::u16string& name) const
{
    auto it = m_runtime.find(UpperServiceName(name));
    return it == m_runtime.end() ? nullptr : &it->second;
}

SERVICE_STATUS ServiceManager::Status(const std::u16string& name) const
{
    SERVICE_STATUS status = {};
    ServiceConfig config;
    if (ReadConfig(name, &config)) {
        status.dwServiceType = config.type;
    }
    const ServiceRuntime* runtime = Runtime(name);
    if (runtime) {
        status.dwCurrentState = runtime->state;
        status.dwControlsAccepted = runtime->state == SERVICE_STOPPED ? 0 : runtime->controlsAccepted;
        status.dwWin32ExitCode = runtime->win32ExitCode;
        status.dwServiceSpecificExitCode = runtime->serviceSpecificExitCode;
    } else {
        status.dwCurrentState = SERVICE_STOPPED;
        status.dwWin32ExitCode = ERROR_SERVICE_NEVER_STARTED;
    }
    return status;
}

DWORD ServiceManager::Start(const std::u16string& name, const std::vector<std::u16string>& arguments)
{
    std::vector<std::u16string> visiting;
    return StartWithDependencies(name, arguments, visiting);
}

DWORD ServiceManager::StartWithDependencies(const std::u16string& name, const std::vector<std::u16string>& arguments,
                                            std::vector<std::u16string>& visiting)
{
    ServiceConfig config;
    if (!ReadConfig(name, &config)) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (config.markedForDelete) {
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    if (IsActive(Runtime(name))) {
        return ERROR_SERVICE_ALREADY_RUNNING;
    }
    if (config.start == SERVICE_DISABLED) {
        return ERROR_SERVICE_DISABLED;
    }
    for (const std::u16string& entry : visiting) {
        if (SameRegistryName(entry, config.name)) {
            return ERROR_CIRCULAR_DEPENDENCY;
        }
    }
    visiting.push_back(config.name);
    DWORD error = StartDependencies(config, visiting);
    visiting.pop_back();
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return Load(config, arguments);
}

DWORD ServiceManager::StartDependencies(const ServiceConfig& config, std::vector<std::u16string>& visiting)
{
    for (const std::u16string& dependency : config.dependOnService) {
        ServiceConfig other;
        if (!ReadConfig(dependency, &other) || other.markedForDelete) {
            return ERROR_SERVICE_DEPENDENCY_DELETED;
        }
        if (IsActive(Runtime(dependency))) {
            continue;
        }
        const DWORD error = StartWithDependencies(dependency, {}, visiting);
        if (error == ERROR_CIRCULAR_DEPENDENCY) {
            return error;
        }
        if (error != ERROR_SUCCESS) {
            return ERROR_SERVICE_DEPENDENCY_FAIL;
        }
    }
    // A group dependency holds when at least one member of the group runs.
    for (const std::u16string& group : config.dependOnGroup) {
        bool running = false;
        for (const std::u16string& member : ServiceNames()) {
            ServiceConfig other;
            ReadConfig(member, &other);
            if (SameRegistryName(member, config.name) || !SameRegistryName(other.group, group)) {
                continue;
            }
            if (IsActive(Runtime(member))) {
                running = true;
                continue;
            }
            if (other.start == SERVICE_DISABLED || other.markedForDelete) {
                continue;
            }
            const DWORD error = StartWithDependencies(member, {}, visiting);
            if (error == ERROR_CIRCULAR_DEPENDENCY) {
                return error;
            }
            running = running || error == ERROR_SUCCESS;
        }
        if (!running) {
            return ERROR_SERVICE_DEPENDENCY_FAIL;
        }
    }
    return ERROR_SUCCESS;
}

DWORD ServiceManager::Load(const ServiceConfig& config, const std::vector<std::u16string>& arguments,
                           const SavedImage* saved)
{
    ServiceRuntime& runtime = RuntimeOf(config.name);
    DWORD error = ERROR_INVALID_PARAMETER;  // neither a driver nor a Win32 service
    if (config.type & SERVICE_DRIVER) {
        error = LoadDriver(config, runtime, saved);
    } else if (config.type & SERVICE_WIN32) {
        error = LoadProgram(config, arguments, runtime, saved);
    }
    if (error != ERROR_SUCCESS) {
        runtime.win32ExitCode = error;
        runtime.serviceSpecificExitCode = 0;
        return error;
    }
    runtime.state = SERVICE_RUNNING;
    runtime.win32ExitCode = ERROR_SUCCESS;
    runtime.serviceSpecificExitCode = 0;
    runtime.stopHeldByModel = false;
    // Last: the program may stop and even delete its service now.
    if (std::shared_ptr<ServiceProgram> program = runtime.program) {
        program->Running();
    }
    return ERROR_SUCCESS;
}

DWORD ServiceManager::LoadDriver(const ServiceConfig& config, ServiceRuntime& runtime, const SavedImage* saved)
{
    const ServiceImageLocation image = LocateDriverImage(m_machine, config.imagePath, config.name);
    if (image.error != ERROR_SUCCESS && !saved) {
        return image.error;
    }
    const std::u16string path = saved ? saved->path : image.path;
    // One image loads once: a second service naming it is told it runs.
    for (const auto& entry : m_runtime) {
        if (entry.second.driver && NamesEqual(entry.second.image, path)) {
            return ERROR_SERVICE_ALREADY_RUNNING;
        }
    }
    std::shared_ptr<const FileNode> loaded = LoadedImage(path, saved);
    std::shared_ptr<KernelDriver> driver =
        ModelFor(m_driverModels, image.path, ServiceImage{config.name, path, &m_machine, loaded});
    if (!driver) {
        driver = std::make_shared<PlainDriver>();
    }
    std::vector<KernelDriver::DeviceDefinition> definitions;
    DWORD error = driver->Start(&definitions);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    std::vector<std::shared_ptr<LoadedDevice>> devices;
    for (const KernelDriver::DeviceDefinition& definition : definitions) {
        error = !definition.model ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : ERROR_SUCCESS;
        std::shared_ptr<LoadedDevice> device;
        if (error == ERROR_SUCCESS) {
            device = std::make_shared<LoadedDevice>(definition.linkName, definition.model, config.name, m_self);
            if (!m_machine.devices.CreateDevice(definition.linkName, definition.deviceName, device)) {
                error = ERROR_ALREADY_EXISTS;  // the name is taken: DriverEntry fails
            }
        }
        if (error != ERROR_SUCCESS) {
            for (const std::shared_ptr<LoadedDevice>& created : devices) {
                m_machine.devices.RemoveDevice(created->LinkName());
            }
            return error;
        }
        devices.push_back(device);
    }
    runtime.driver = driver;
    runtime.devices = devices;
    // Before Windows 10 every loaded driver runs from the paging file; from
    // 10 on, one started at run time is backed by its file, one loaded at
    // boot still is not.
    const bool held = saved ? saved->held : (m_machine.facts.majorVersion >= 10 && !m_bootLoading);
    AttachImage(runtime, path, loaded, held);
    runtime.controlsAccepted = driver->CanUnload() ? SERVICE_ACCEPT_STOP : 0;
    return ERROR_SUCCESS;
}

DWORD ServiceManager::LoadProgram(const ServiceConfig& config, const std::vector<std::u16string>& arguments,
                                  ServiceRuntime& runtime, const SavedImage* saved)
{
    // The service control manager reads a WOW64 service's image path as its
    // 32-bit creator saw it.
    const ServiceImageLocation image = LocateProgramImage(m_machine, config.imagePath, config.wow64);
    if (image.error != ERROR_SUCCESS && !saved) {
        return image.error;
    }
    const std::u16string path = saved ? saved->path : image.path;
    std::shared_ptr<const FileNode> loaded = LoadedImage(path, saved);
    std::shared_ptr<ServiceProgram> program =
        ModelFor(m_programModels, image.path, ServiceImage{config.name, path, &m_machine, loaded});
    if (!program) {
        // A program that is no service never connects: the start waits out
        // its time and fails.
        m_machine.clock.Advance(kStartTimeoutMilliseconds);
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    std::vector<std::u16string> all = image.arguments;
    all.insert(all.end(), arguments.begin(), arguments.end());
    const DWORD error = program->Start(all);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    runtime.program = program;
    // A running program's image is always backed by its file.
    AttachImage(runtime, path, loaded, true);
    runtime.controlsAccepted = program->ControlsAccepted();
    return ERROR_SUCCESS;
}

std::shared_ptr<const FileNode> ServiceManager::LoadedImage(const std::u16string& path, const SavedImage* saved) const
{
    std::shared_ptr<FileNode> file = m_machine.files.Find(path);
    if (!file && !saved) {
        return nullptr;
    }
    auto copy = std::make_shared<FileNode>(file ? file->GetVolume() : nullptr, file ? file->name : std::u16string(),
                                           false, 0, file ? file->creationTime : 0);
    if (saved) {
        copy->data = saved->contents;
        copy->size = saved->contents.size();
    } else {
        copy->data = file->data;
        copy->size = file->size;
    }
    return copy;
}

void ServiceManager::AttachImage(ServiceRuntime& runtime, const std::u16string& path,
                                 std::shared_ptr<const FileNode> loaded, bool held)
{
    runtime.image = path;
    runtime.imageNode = m_machine.files.Find(path);
    runtime.loadedImage = std::move(loaded);
    runtime.holdsImage = held && runtime.imageNode;
    if (runtime.holdsImage) {
        ++runtime.imageNode->imageLocks;
    }
}

DWORD ServiceManager::Control(const std::u16string& name, DWORD control, SERVICE_STATUS* status)
{
    ServiceConfig config;
    if (!ReadConfig(name, &config)) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (!IsDefinedControl(control)) {
        return ERROR_INVALID_PARAMETER;
    }
    *status = Status(name);
    // A service marked for deletion may still be stopped and asked its state.
    if (config.markedForDelete && control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    auto it = m_runtime.find(UpperServiceName(name));
    if (it == m_runtime.end() || it->second.state == SERVICE_STOPPED) {
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    ServiceRuntime& runtime = it->second;
    if (IsPending(runtime.state)) {
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }

    DWORD error = ERROR_SUCCESS;
    switch (control) {
    case SERVICE_CONTROL_INTERROGATE:
        break;
    case SERVICE_CONTROL_STOP:
        if (!(runtime.controlsAccepted & SERVICE_ACCEPT_STOP)) {
            return ERROR_INVALID_SERVICE_CONTROL;
        }
        if (HasActiveDependents(config)) {
            return ERROR_DEPENDENT_SERVICES_RUNNING;
        }
        error = Stop(config, runtime);
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        if (!runtime.program || !(runtime.controlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE)) {
            return ERROR_INVALID_SERVICE_CONTROL;
        }
        error = HandlerAnswer(runtime.program->Control(control));
        if (error == ERROR_SUCCESS) {
            runtime.state = control == SERVICE_CONTROL_PAUSE ? SERVICE_PAUSED : SERVICE_RUNNING;
        }
        break;
    case SERVICE_CONTROL_PARAMCHANGE:
        if (!runtime.program || !(runtime.controlsAccepted & SERVICE_ACCEPT_PARAMCHANGE)) {
            return ERROR_INVALID_SERVICE_CONTROL;
        }
        error = HandlerAnswer(runtime.program->Control(control));
        break;
    default:
        if (control <= SERVICE_CONTROL_NETBINDDISABLE &&
            !(runtime.controlsAccepted & SERVICE_ACCEPT_NETBINDCHANGE)) {
            return ERROR_INVALID_SERVICE_CONTROL;
        }
        // A driver has no handler for its own controls.
        if (!runtime.program) {
            return ERROR_INVALID_SERVICE_CONTROL;
        }
        error = HandlerAnswer(runtime.program->Control(control));
        break;
    }
    if (error == ERROR_SUCCESS) {
        *status = Status(name);
    }
    return error;
}

DWORD ServiceManager::Stop(const ServiceConfig& config, ServiceRuntime& runtime)
{
    runtime.state = SERVICE_STOP_PENDING;
    if (runtime.driver) {
        if (runtime.driver->Stop() == KernelDriver::StopAnswer::Pending) {
            runtime.stopHeldByModel = true;
            return ERROR_SUCCESS;
        }
        if (DevicesInUse(runtime)) {
            return ERROR_SUCCESS;  // unloads when the last handle closes
        }
    } else if (runtime.program && runtime.program->Stop() == ServiceProgram::StopAnswer::Pending) {
        runtime.stopHeldByModel = true;
        return ERROR_SUCCESS;
    }
    FinishStop(config.name, runtime);
    return ERROR_SUCCESS;
}

bool ServiceManager::DevicesInUse(const ServiceRuntime& runtime) const
{
    return std::any_of(runtime.devices.begin(), runtime.devices.end(),
                       [](const std::shared_ptr<LoadedDevice>& device) { return device->OpenHandles() != 0; });
}

void ServiceManager::FinishStop(const std::u16string& name, ServiceRuntime& runtime)
{
    const DWORD win32ExitCode = runtime.program ? runtime.program->Win32ExitCode() : ERROR_SUCCESS;
    const DWORD specificExitCode = runtime.program ? runtime.program->ServiceSpecificExitCode() : 0;
    Unload(runtime);
    runtime.state = SERVICE_STOPPED;
    runtime.win32ExitCode = win32ExitCode;
    runtime.serviceSpecificExitCode = specificExitCode;
    // May erase the runtime entry.
    DeleteIfUnused(name);
}

void ServiceManager::Unload(ServiceRuntime& runtime)
{
    for (const std::shared_ptr<LoadedDevice>& device : runtime.devices) {
        const Device* present = m_machine.devices.Find(device->LinkName());
        if (present && present->model == device) {
            m_machine.devices.RemoveDevice(device->LinkName());
        }
    }
    if (runtime.holdsImage && runtime.imageNode && runtime.imageNode->imageLocks != 0) {
        --runtime.imageNode->imageLocks;
    }
    runtime.devices.clear();
    runtime.driver.reset();
    runtime.program.reset();
    runtime.image.clear();
    runtime.imageNode.reset();
    runtime.loadedImage.reset();
    runtime.holdsImage = false;
    runtime.controlsAccepted = 0;
    runtime.stopHeldByModel = false;
}

bool ServiceManager::HasActiveDependents(const ServiceConfig& config) const
{
    for (const std::u16string& name : ServiceNames()) {
        if (SameRegistryName(name, config.name) || !IsActive(Runtime(name))) {
            continue;
        }
        ServiceConfig other;
        ReadConfig(name, &other);
        for (const std::u16string& dependency : other.dependOnService) {
            if (SameRegistryName(dependency, config.name)) {
                return true;
            }
        }
        for (const std::u16string& group : other.dependOnGroup) {
            if (!config.group.empty() && SameRegistryName(group, config.group)) {
                return true;
            }
        }
    }
    return false;
}

bool ServiceManager::CompleteStop(const std::u16string& name)
{
    auto it = m_runtime.find(UpperServiceName(name));
    if (it == m_runtime.end() || it->second.state != SERVICE_STOP_PENDING) {
        return false;
    }
    FinishStop(name, it->second);
    return true;
}

void ServiceManager::OnDeviceIdle(const std::u16string& service)
{
    auto it = m_runtime.find(UpperServiceName(service));
    if (it == m_runtime.end() || it->second.state != SERVICE_STOP_PENDING || it->second.stopHeldByModel ||
        DevicesInUse(it->second)) {
        return;
    }
    FinishStop(service, it->second);
}

DWORD ServiceManager::RestoreState(const std::u16string& name, DWORD state, DWORD win32ExitCode,
                                   DWORD serviceSpecificExitCode, const SavedImage* saved)
{
    ServiceConfig config;
    if (!ReadConfig(name, &config)) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (state < SERVICE_STOPPED || state > SERVICE_PAUSED) {
        return ERROR_INVALID_PARAMETER;
    }
    Unload(RuntimeOf(name));
    RuntimeOf(name).state = SERVICE_STOPPED;
    if (state != SERVICE_STOPPED) {
        const DWORD error = Load(config, {}, saved);
        if (error != ERROR_SUCCESS) {
            return error;
        }
    }
    ServiceRuntime& runtime = RuntimeOf(name);
    if (state == SERVICE_PAUSED) {
        runtime.state = SERVICE_PAUSED;
    } else if (state == SERVICE_STOP_PENDING) {
        runtime.state = SERVICE_STOP_PENDING;
        runtime.stopHeldByModel = true;
    }
    runtime.win32ExitCode = win32ExitCode;
    runtime.serviceSpecificExitCode = serviceSpecificExitCode;
    return ERROR_SUCCESS;
}

}  // namespace winsim
