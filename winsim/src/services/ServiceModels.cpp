#include <winsim/ServiceModels.h>

#include <winsim/errors.h>
#include <winsim/winsvc.h>

namespace winsim {

KernelDriver::~KernelDriver() = default;

bool KernelDriver::CanUnload() const
{
    return true;
}

KernelDriver::StopAnswer KernelDriver::Stop()
{
    return StopAnswer::Unload;
}

ServiceProgram::~ServiceProgram() = default;

void ServiceProgram::Running()
{
}

DWORD ServiceProgram::ControlsAccepted() const
{
    return SERVICE_ACCEPT_STOP;
}

ServiceProgram::StopAnswer ServiceProgram::Stop()
{
    return StopAnswer::Stopped;
}

DWORD ServiceProgram::Control(DWORD)
{
    return ERROR_CALL_NOT_IMPLEMENTED;
}

DWORD ServiceProgram::Win32ExitCode() const
{
    return ERROR_SUCCESS;
}

DWORD ServiceProgram::ServiceSpecificExitCode() const
{
    return 0;
}

}  // namespace winsim
