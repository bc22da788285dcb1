// The machine's service control manager. Its database is the registry, where
// Windows keeps it: HKLM\System\CurrentControlSet\Services\<name> with the
// values Type, Start, ErrorControl, ImagePath, Group, Tag, DependOnService,
// DependOnGroup, ObjectName, DisplayName, Description, and DeleteFlag on a
// service marked for deletion. Every call reads the registry afresh, so a key
// written by a test is a service and a service created through the API shows
// in the registry. A subkey counts as a service when it has a REG_DWORD Type.
//
// What runs, what is pending and the SC handles of the process live here.
// Access rights and argument forms are the advapi32 functions' business;
// this model applies the database's own rules.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <winsim/Devices.h>
#include <winsim/errors.h>
#include <winsim/ServiceModels.h>
#include <winsim/Volume.h>
#include <winsim/types.h>
#include <winsim/winsvc.h>

namespace winsim {

class Machine;
class ServiceManager;

// A service's configuration as its registry key holds it.
struct ServiceConfig {
    std::u16string name;  // the key's name
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD start = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::u16string imagePath;
    std::u16string group;
    DWORD tag = 0;  // 0: none
    std::vector<std::u16string> dependOnService;
    std::vector<std::u16string> dependOnGroup;  // group names, without the '+'
    std::u16string objectName;
    std::u16string displayName;  // the name when the key has none
    std::u16string description;
    bool markedForDelete = false;
    // Created by a 32-bit program on 64-bit Windows: the image path is read
    // through the 32-bit view of the file system (System32 is SysWOW64).
    bool wow64 = false;
};

// A device of a started driver as the namespace holds it: answers through the
// driver's own model and counts the handles open on it, because a driver
// with open devices cannot unload (its stop stays pending until they close).
class LoadedDevice : public DriverModel {
public:
    LoadedDevice(std::u16string linkName, std::shared_ptr<DriverModel> model, std::u16string service,
                 std::weak_ptr<ServiceManager*> manager);

    DWORD Open(DWORD desiredAccess) override;
    void Close() override;
    DWORD DeviceIoControl(const IoRequest& request, std::vector<unsigned char>& output) override;

    const std::u16string& LinkName() const { return m_linkName; }
    const std::shared_ptr<DriverModel>& Model() const { return m_model; }
    unsigned int OpenHandles() const { return m_openHandles; }

private:
    std::u16string m_linkName;
    std::shared_ptr<DriverModel> m_model;
    std::u16string m_service;
    std::weak_ptr<ServiceManager*> m_manager;
    unsigned int m_openHandles = 0;
};

// What a service is doing in this boot. A service without an entry is
// stopped and was never started.
struct ServiceRuntime {
    DWORD state = SERVICE_STOPPED;  // SERVICE_STOPPED ... SERVICE_PAUSED
    DWORD win32ExitCode = ERROR_SERVICE_NEVER_STARTED;
    DWORD serviceSpecificExitCode = 0;
    DWORD controlsAccepted = 0;
    // Stop-pending because the model holds the stop (until CompleteStop);
    // otherwise a pending stop waits for the driver's devices to close.
    bool stopHeldByModel = false;
    std::shared_ptr<KernelDriver> driver;    // while a driver is loaded
    std::shared_ptr<ServiceProgram> program;  // while a service program runs
    std::vector<std::shared_ptr<LoadedDevice>> devices;
    std::u16string image;  // full path of the image in use; empty when none
    std::shared_ptr<FileNode> imageNode;  // the image's file
    // The image's contents as loaded: what runs, whatever happens to the
    // file afterwards.
    std::shared_ptr<const FileNode> loadedImage;
    // The file backs the running image (it cannot be deleted or written,
    // but can be renamed): every program; a driver only from Windows 10 on,
    // and then only when started at run time rather than at boot.
    bool holdsImage = false;
};

// A loaded image as a saved machine keeps it, so that loading the machine
// runs what ran rather than what the file now holds.
struct SavedImage {
    std::u16string path;                  // where the image file is now
    std::vector<unsigned char> contents;  // what was loaded
    bool held = false;
};

// An open SC handle of the process.
struct ScHandle {
    bool isManager;
    DWORD access;             // the granted rights
    std::u16string service;  // for a service handle: the service's key name
};

class ServiceManager {
public:
    static const char16_t kServicesKey[];       // HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services
    static const char16_t kGroupOrderKey[];     // ...\Control\ServiceGroupOrder
    // How long StartServiceW waits for a program that never reports running.
    static constexpr unsigned int kStartTimeoutMilliseconds = 30000;

    explicit ServiceManager(Machine& machine);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Models, picked by the image's file name (without regard to case). A
    // driver without a model loads and creates no devices; a program without
    // one never reports running (ERROR_SERVICE_REQUEST_TIMEOUT).
    void SetDriverModel(const std::u16string& imageFileName, KernelDriverFactory factory);
    void SetServiceProgram(const std::u16string& imageFileName, ServiceProgramFactory factory);

    // A service name Windows accepts: 1 to 256 units, no slash or backslash.
    static bool IsValidName(const std::u16string& name);

    // The database.
    std::vector<std::u16string> ServiceNames() const;  // in the registry's order
    bool Exists(const std::u16string& name) const;
    // False when there is no such service.
    bool ReadConfig(const std::u16string& name, ServiceConfig* config) const;
    // The new service's key. Errors: ERROR_INVALID_NAME, ERROR_INVALID_PARAMETER
    // (an impossible type, start or error control, or a tag without a group),
    // 1072, 1073, 1078, 1059. With `tag` the service gets the next free tag of
    // its group, reported there.
    DWORD Create(const ServiceConfig& config, DWORD* tag);
    // Rewrites a service's configuration (name and deletion mark stay).
    // `checkDependencies` checks for cycles (when dependencies or the group
    // changed). Errors: 1060, 1072, ERROR_INVALID_PARAMETER, 1078, 1059.
    DWORD Change(const ServiceConfig& config, bool checkDependencies, DWORD* tag);
    // Empty: the description goes. Errors: 1060, 1072.
    DWORD SetDescription(const std::u16string& name, const std::u16string& description);
    // Marks for deletion; the key goes when the service is stopped and its
    // last handle closed, or at the next boot. Errors: 1060, 1072.
    DWORD MarkForDelete(const std::u16string& name);

    // Starts the service (its dependencies first). Errors: 1060, 1072, 1056,
    // 1058, 1075, 1068, 1059 (a dependency cycle written to the registry),
    // the image's (2, 3), the model's, 1053.
    DWORD Start(const std::u16string& name, const std::vector<std::u16string>& arguments);
    // A control as ControlService sends it; `status` is filled on success
    // and for 1052, 1061 and 1062. Errors also: 1060, 1072, 1051,
    // ERROR_INVALID_PARAMETER (an undefined control).
    DWORD Control(const std::u16string& name, DWORD control, SERVICE_STATUS* status);
    SERVICE_STATUS Status(const std::u16string& name) const;
    // Null when the service has not been started in this boot.
    const ServiceRuntime* Runtime(const std::u16string& name) const;
    // By upper-cased service name.
    const std::map<std::u16string, ServiceRuntime>& Runtimes() const { return m_runtime; }
    // A stop-pending service finishes stopping (its devices go even when
    // handles are still open on them). False when it was not stop-pending.
    bool CompleteStop(const std::u16string& name);
    // For loading a saved machine: puts a service back into a state it had
    // (running, paused or stop-pending ones load their model again, without
    // dependency checks) with its exit codes.
    // `saved` gives the image that ran; without it the image is loaded from
    // the service's image path.
    DWORD RestoreState(const std::u16string& name, DWORD state, DWORD win32ExitCode,
                       DWORD serviceSpecificExitCode, const SavedImage* saved = nullptr);

    // The process's SC handles. Values are never reused within a boot.
    SC_HANDLE OpenManagerHandle(DWORD access);
    SC_HANDLE OpenServiceHandle(const std::u16string& name, DWORD access);
    const ScHandle* FindHandle(SC_HANDLE handle) const;
    // A marked service that is stopped goes with its last handle.
    bool CloseHandle(SC_HANDLE handle);
    std::size_t OpenHandleCount() const { return m_handles.size(); }
    unsigned int ServiceHandleCount(const std::u16string& name) const;

    // The process ended: its SC handles close.
    void OnProcessEnd();
    // The three steps of a restart as the service control manager sees it.
    // Shutdown: the process's handles are gone, every driver and program
    // unloads, services marked for deletion disappear.
    void OnShutdown();
    // Boot: boot- and then system-start drivers load (the boot loader and
    // the kernel load them before the session manager runs the pending
    // renames, so they load the files the last boot left).
    void LoadBootDrivers();
    // Then the automatic-start services start. Within a start type the
    // order is that of ServiceGroupOrder\List (services outside it after),
    // then by name.
    void StartAutomaticServices();
    // All three in a row, for a machine without pending file operations.
    void OnReboot();

    // Called by a LoadedDevice when its last handle closed.
    void OnDeviceIdle(const std::u16string& service);

private:
    ServiceRuntime& RuntimeOf(const std::u16string& name);
    DWORD StartWithDependencies(const std::u16string& name, const std::vector<std::u16string>& arguments,
                                std::vector<std::u16string>& visiting);
    DWORD StartDependencies(const ServiceConfig& config, std::vector<std::u16string>& visiting);
    DWORD Load(const ServiceConfig& config, const std::vector<std::u16string>& arguments,
               const SavedImage* saved = nullptr);
    DWORD LoadDriver(const ServiceConfig& config, ServiceRuntime& runtime, const SavedImage* saved);
    DWORD LoadProgram(const ServiceConfig& config, const std::vector<std::u16string>& arguments,
                      ServiceRuntime& runtime, const SavedImage* saved);
    // Takes the image in use: its file, its contents as loaded, and the
    // lock when the file backs it.
    std::shared_ptr<const FileNode> LoadedImage(const std::u16string& path, const SavedImage* saved) const;
    void AttachImage(ServiceRuntime& runtime, const std::u16string& path, std::shared_ptr<const FileNode> loaded,
                     bool held);
    void StartByRank(int firstRank, int lastRank);
    DWORD Stop(const ServiceConfig& config, ServiceRuntime& runtime);
    bool DevicesInUse(const ServiceRuntime& runtime) const;
    void FinishStop(const std::u16string& name, ServiceRuntime& runtime);
    void Unload(ServiceRuntime& runtime);
    bool HasActiveDependents(const ServiceConfig& config) const;
    void DeleteIfUnused(const std::u16string& name);
    void DeleteKey(const std::u16string& name);
    DWORD CheckNewDisplayName(const std::u16string& name, const std::u16string& displayName) const;
    bool DependsOnItself(const ServiceConfig& config) const;
    DWORD NextTag(const std::u16string& group) const;
    void WriteConfig(const ServiceConfig& config);
    // The services that start with the system, in their order, with their
    // rank: 0 boot-start driver, 1 system-start driver, 2 automatic.
    std::vector<std::pair<int, std::u16string>> BootOrder() const;

    Machine& m_machine;
    std::shared_ptr<ServiceManager*> m_self;
    std::map<std::u16string, KernelDriverFactory> m_driverModels;      // by upper-cased file name
    std::map<std::u16string, ServiceProgramFactory> m_programModels;  // by upper-cased file name
    std::map<std::u16string, ServiceRuntime> m_runtime;
    std::map<std::uintptr_t, ScHandle> m_handles;
    std::uintptr_t m_nextHandle = 0xC000;
    bool m_bootLoading = false;  // drivers load as the boot loader loads them
};

}  // namespace winsim
