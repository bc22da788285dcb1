// Service models for tests and the CLI: answers set beforehand, and a log of
// what the service control manager asked.
#pragma once

#include <map>
#include <vector>

#include <winsim/ServiceModels.h>

namespace winsim {

class ScriptedKernelDriver : public KernelDriver {
public:
    DWORD Start(std::vector<DeviceDefinition>* created) override;
    bool CanUnload() const override { return canUnload; }
    StopAnswer Stop() override;

    std::vector<DeviceDefinition> devices;  // created at each start
    DWORD startError = 0;
    bool canUnload = true;
    StopAnswer stopAnswer = StopAnswer::Unload;
    unsigned int starts = 0;
    unsigned int stops = 0;
};

class ScriptedServiceProgram : public ServiceProgram {
public:
    DWORD Start(const std::vector<std::u16string>& arguments) override;
    DWORD ControlsAccepted() const override { return controlsAccepted; }
    StopAnswer Stop() override;
    // A control without an answer set is not handled.
    DWORD Control(DWORD control) override;
    DWORD Win32ExitCode() const override { return win32ExitCode; }
    DWORD ServiceSpecificExitCode() const override { return serviceSpecificExitCode; }

    DWORD startError = 0;
    DWORD controlsAccepted = 0x1;  // SERVICE_ACCEPT_STOP
    StopAnswer stopAnswer = StopAnswer::Stopped;
    std::map<DWORD, DWORD> controlAnswers;
    DWORD win32ExitCode = 0;
    DWORD serviceSpecificExitCode = 0;

    std::vector<std::vector<std::u16string>> startArguments;  // of every start, in order
    std::vector<DWORD> controls;                              // every control passed to Control
    unsigned int stops = 0;
};

// Factories that hand out one model object at every load, so a test keeps
// its script and its log across starts.
KernelDriverFactory AlwaysDriver(std::shared_ptr<KernelDriver> driver);
ServiceProgramFactory AlwaysProgram(std::shared_ptr<ServiceProgram> program);

}  // namespace winsim
