// What a service does once the service control manager starts it: a kernel
// driver's behaviour comes from a driver model, a Win32 service's from a
// service program model. winsim picks the model by the image's file name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <winsim/Devices.h>
#include <winsim/Volume.h>
#include <winsim/types.h>

namespace winsim {

class Machine;

// The image being loaded, as a model factory sees it.
struct ServiceImage {
    std::u16string serviceName;
    std::u16string path;  // full Win32 path of the image file
    Machine* machine;     // to read the image (version resource and the like)
    // The image's contents as loaded (version resource and the like); null
    // when there was no file.
    std::shared_ptr<const FileNode> loaded;
};

// One loaded kernel driver.
class KernelDriver {
public:
    struct DeviceDefinition {
        std::u16string linkName;    // the \\.\ name
        std::u16string deviceName;  // the NT name, such as \Device\QmSync
        std::shared_ptr<DriverModel> model;
    };

    enum class StopAnswer {
        Unload,   // unloads as soon as no handle to its devices is open
        Pending,  // stays stop-pending until the machine completes the stop
    };

    virtual ~KernelDriver();
    // DriverEntry: 0 with the devices it creates, or the error the start
    // fails with (nothing stays loaded then).
    virtual DWORD Start(std::vector<DeviceDefinition>* devices) = 0;
    // A driver without an unload routine cannot be stopped: a stop request
    // is then ERROR_INVALID_SERVICE_CONTROL.
    virtual bool CanUnload() const;
    virtual StopAnswer Stop();
};

// One running Win32 service program.
class ServiceProgram {
public:
    enum class StopAnswer { Stopped, Pending };

    virtual ~ServiceProgram();
    // The process started and asked to run the service with `arguments`
    // (those of the image path's command line, then StartServiceW's): 0 when
    // it reports running, else the error the start fails with.
    virtual DWORD Start(const std::vector<std::u16string>& arguments) = 0;
    // Called once the start has completed and the service runs: a program
    // that does its work and then stops by itself does it here (through the
    // service manager); the manager touches the service no more after it.
    virtual void Running();
    // SERVICE_ACCEPT_* bits while it runs.
    virtual DWORD ControlsAccepted() const;
    virtual StopAnswer Stop();
    // Pause, continue and the user-defined controls (128 to 255): 0, or the
    // handler's error; ERROR_CALL_NOT_IMPLEMENTED means "not handled".
    virtual DWORD Control(DWORD control);
    // The exit codes it reported when it stopped.
    virtual DWORD Win32ExitCode() const;
    virtual DWORD ServiceSpecificExitCode() const;
};

using KernelDriverFactory = std::function<std::shared_ptr<KernelDriver>(const ServiceImage& image)>;
using ServiceProgramFactory = std::function<std::shared_ptr<ServiceProgram>(const ServiceImage& image)>;

}  // namespace winsim
