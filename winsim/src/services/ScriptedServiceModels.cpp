#include <winsim/ScriptedServiceModels.h>

#include <winsim/errors.h>

namespace winsim {

DWORD ScriptedKernelDriver::Start(std::vector<DeviceDefinition>* created)
{
    ++starts;
    if (startError != ERROR_SUCCESS) {
        return startError;
    }
    *created = devices;
    return ERROR_SUCCESS;
}

KernelDriver::StopAnswer ScriptedKernelDriver::Stop()
{
    ++stops;
    return stopAnswer;
}

DWORD ScriptedServiceProgram::Start(const std::vector<std::u16string>& arguments)
{
    startArguments.push_back(arguments);
    return startError;
}

ServiceProgram::StopAnswer ScriptedServiceProgram::Stop()
{
    ++stops;
    return stopAnswer;
}

DWORD ScriptedServiceProgram::Control(DWORD control)
{
    controls.push_back(control);
    auto it = controlAnswers.find(control);
    return it == controlAnswers.end() ? static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED) : it->second;
}

KernelDriverFactory AlwaysDriver(std::shared_ptr<KernelDriver> driver)
{
    return [driver](const ServiceImage&) { return driver; };
}

ServiceProgramFactory AlwaysProgram(std::shared_ptr<ServiceProgram> program)
{
    return [program](const ServiceImage&) { return program; };
}

}  // namespace winsim
