// sc query, qc, start, stop and delete: services through the machine's own
// service functions, printed in the layout of Windows' sc.
#include <windows.h>

#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"

namespace winsim {
namespace Cli {

namespace {

// The texts sc shows for the errors a service command meets.
const char* ErrorText(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_DEPENDENT_SERVICES_RUNNING: return "A stop control has been sent to a service that other running services are dependent on.";
    case ERROR_INVALID_SERVICE_CONTROL: return "The requested control is not valid for this service.";
    case ERROR_SERVICE_REQUEST_TIMEOUT: return "The service did not respond to the start or control request in a timely fashion.";
    case ERROR_SERVICE_ALREADY_RUNNING: return "An instance of the service is already running.";
    case ERROR_SERVICE_DISABLED:
        return "The service cannot be started, either because it is disabled or because it has no enabled devices "
               "associated with it.";
    case ERROR_CIRCULAR_DEPENDENCY: return "Circular service dependency was specified.";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL: return "The service cannot accept control messages at this time.";
    case ERROR_SERVICE_NOT_ACTIVE: return "The service has not been started.";
    case ERROR_SERVICE_DEPENDENCY_FAIL: return "The dependency service or group failed to start.";
    case ERROR_SERVICE_MARKED_FOR_DELETE: return "The specified service has been marked for deletion.";
    case ERROR_SERVICE_DEPENDENCY_DELETED: return "The dependency service does not exist or has been marked for deletion.";
    default: return nullptr;
    }
}

int Failed(const char* what, DWORD error)
{
    const char* text = ErrorText(error);
    std::printf("[SC] %s FAILED %lu:\n\n%s\n\n", what, static_cast<unsigned long>(error),
                text ? text : ("Error " + std::to_string(error) + ".").c_str());
    return 1;
}

std::string TypeText(DWORD type)
{
    std::string name;
    switch (type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS)) {
    case SERVICE_KERNEL_DRIVER: name = "KERNEL_DRIVER"; break;
    case SERVICE_FILE_SYSTEM_DRIVER: name = "FILE_SYSTEM_DRIVER"; break;
    case SERVICE_WIN32_OWN_PROCESS: name = "WIN32_OWN_PROCESS"; break;
    case SERVICE_WIN32_SHARE_PROCESS: name = "WIN32_SHARE_PROCESS"; break;
    default: name = "WIN32"; break;
    }
    if (type & SERVICE_INTERACTIVE_PROCESS) {
        name += " (interactive)";
    }
    char text[80];
    std::snprintf(text, sizeof(text), "%lx  %s", static_cast<unsigned long>(type), name.c_str());
    return text;
}

const char* StateText(DWORD state)
{
    static const char* const kNames[] = {"STOPPED",          "START_PENDING", "STOP_PENDING", "RUNNING",
                                         "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    return state >= 1 && state <= 7 ? kNames[state - 1] : "UNKNOWN";
}

void PrintStatus(const std::u16string& name, const SERVICE_STATUS& status)
{
    std::printf("\nSERVICE_NAME: %s\n", Utf8(name).c_str());
    std::printf("        TYPE               : %s\n", TypeText(status.dwServiceType).c_str());
    std::printf("        STATE              : %lu  %s\n", static_cast<unsigned long>(status.dwCurrentState),
                StateText(status.dwCurrentState));
    if (status.dwCurrentState != SERVICE_STOPPED) {
        const DWORD accepted = status.dwControlsAccepted;
        std::printf("                                (%s, %s, %s)\n",
                    (accepted & SERVICE_ACCEPT_STOP) ? "STOPPABLE" : "NOT_STOPPABLE",
                    (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) ? "PAUSABLE" : "NOT_PAUSABLE",
                    (accepted & SERVICE_ACCEPT_SHUTDOWN) ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN");
    }
    std::printf("        WIN32_EXIT_CODE    : %lu  (0x%lx)\n", static_cast<unsigned long>(status.dwWin32ExitCode),
                static_cast<unsigned long>(status.dwWin32ExitCode));
    std::printf("        SERVICE_EXIT_CODE  : %lu  (0x%lx)\n",
                static_cast<unsigned long>(status.dwServiceSpecificExitCode),
                static_cast<unsigned long>(status.dwServiceSpecificExitCode));
    std::printf("        CHECKPOINT         : 0x%lx\n", static_cast<unsigned long>(status.dwCheckPoint));
    std::printf("        WAIT_HINT          : 0x%lx\n", static_cast<unsigned long>(status.dwWaitHint));
}

const char* StartText(DWORD start)
{
    static const char* const kNames[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
    return start <= 4 ? kNames[start] : "UNKNOWN";
}

const char* ErrorControlText(DWORD errorControl)
{
    static const char* const kNames[] = {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"};
    return errorControl <= 3 ? kNames[errorControl] : "UNKNOWN";
}

std::string Text(LPCWSTR text)
{
    return text ? Utf8(text) : std::string();
}

void PrintConfig(const std::u16string& name, const QUERY_SERVICE_CONFIGW& config)
{
    std::printf("[SC] QueryServiceConfig SUCCESS\n\n");
    std::printf("SERVICE_NAME: %s\n", Utf8(name).c_str());
    std::printf("        TYPE               : %s\n", TypeText(config.dwServiceType).c_str());
    std::printf("        START_TYPE         : %lu   %s\n", static_cast<unsigned long>(config.dwStartType),
                StartText(config.dwStartType));
    std::printf("        ERROR_CONTROL      : %lu   %s\n", static_cast<unsigned long>(config.dwErrorControl),
                ErrorControlText(config.dwErrorControl));
    std::printf("        BINARY_PATH_NAME   : %s\n", Text(config.lpBinaryPathName).c_str());
    std::printf("        LOAD_ORDER_GROUP   : %s\n", Text(config.lpLoadOrderGroup).c_str());
    std::printf("        TAG                : %lu\n", static_cast<unsigned long>(config.dwTagId));
    std::printf("        DISPLAY_NAME       : %s\n", Text(config.lpDisplayName).c_str());
    // A multi-string: one dependency a line, the first after the label.
    const char16_t* dependency = config.lpDependencies;
    std::printf("        DEPENDENCIES       : %s\n", dependency && *dependency ? Utf8(dependency).c_str() : "");
    if (dependency && *dependency) {
        dependency += std::char_traits<char16_t>::length(dependency) + 1;
        for (; *dependency; dependency += std::char_traits<char16_t>::length(dependency) + 1) {
            std::printf("                           : %s\n", Utf8(dependency).c_str());
        }
    }
    std::printf("        SERVICE_START_NAME : %s\n", Text(config.lpServiceStartName).c_str());
}

// The machine of DIR made current for the service functions, as an
// administrator and without the faults armed for the programs it runs: the
// command arranges or inspects, it is not one of the runs being tested.
class ServiceSession {
public:
    explicit ServiceSession(const std::string& folder)
        : m_folder(folder), m_machine(OpenMachine(folder)), m_faults(m_machine->faults),
          m_administrator(m_machine->facts.isAdministrator)
    {
        m_machine->faults = FaultInjector();
        m_machine->facts.isAdministrator = true;
        m_current.reset(new ScopedMachine(*m_machine));
    }

    // Opens the service; false after sc's message when that fails.
    bool Open(const std::u16string& name, DWORD access, const char* failing)
    {
        m_manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!m_manager) {
            Failed("OpenSCManager", GetLastError());
            return false;
        }
        m_service = OpenServiceW(m_manager, name.c_str(), access);
        if (!m_service) {
            Failed(failing, GetLastError());
            return false;
        }
        return true;
    }

    SC_HANDLE Service() const { return m_service; }

    // Ends the command's process (its handles close) and saves the machine
    // as it was apart from what the command changed.
    void Keep()
    {
        Close();
        m_machine->faults = m_faults;
        m_machine->facts.isAdministrator = m_administrator;
        m_machine->EndProcess();
        KeepMachine(*m_machine, m_folder);
    }

    ~ServiceSession() { Close(); }

private:
    void Close()
    {
        if (m_service) {
            CloseServiceHandle(m_service);
            m_service = nullptr;
        }
        if (m_manager) {
            CloseServiceHandle(m_manager);
            m_manager = nullptr;
        }
    }

    std::string m_folder;
    std::unique_ptr<Machine> m_machine;
    FaultInjector m_faults;
    bool m_administrator;
    std::unique_ptr<ScopedMachine> m_current;
    SC_HANDLE m_manager = nullptr;
    SC_HANDLE m_service = nullptr;
};

struct ServiceArguments {
    std::string folder;
    std::u16string name;
};

ServiceArguments ParseServiceArguments(const Words& words)
{
    Arguments arguments(words, {}, {});
    ServiceArguments parsed;
    parsed.folder = arguments.Next("DIR");
    parsed.name = Units(arguments.Next("NAME"), "NAME");
    arguments.Done();
    return parsed;
}

}  // namespace

int RunScQuery(const Words& words)
{
    const ServiceArguments arguments = ParseServiceArguments(words);
    ServiceSession session(arguments.folder);
    if (!session.Open(arguments.name, SERVICE_QUERY_STATUS, "EnumQueryServicesStatus:OpenService")) {
        return 1;
    }
    SERVICE_STATUS status;
    if (!QueryServiceStatus(session.Service(), &status)) {
        return Failed("QueryServiceStatus", GetLastError());
    }
    PrintStatus(arguments.name, status);
    return 0;
}

int RunScQc(const Words& words)
{
    const ServiceArguments arguments = ParseServiceArguments(words);
    ServiceSession session(arguments.folder);
    if (!session.Open(arguments.name, SERVICE_QUERY_CONFIG, "OpenService")) {
        return 1;
    }
    DWORD needed = 0;
    QueryServiceConfigW(session.Service(), nullptr, 0, &needed);
    std::vector<unsigned char> buffer(needed ? needed : sizeof(QUERY_SERVICE_CONFIGW));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(session.Service(), config, static_cast<DWORD>(buffer.size()), &needed)) {
        return Failed("QueryServiceConfig", GetLastError());
    }
    PrintConfig(arguments.name, *config);
    return 0;
}

namespace {

// A command that changes a service: opens it with `access`, calls `change`
// (which answers false on failure, the last error set) and keeps the
// machine either way, since a failed start also leaves its exit code.
int ChangeService(const Words& words, DWORD access, const char* function, bool (*change)(SC_HANDLE, SERVICE_STATUS*),
                  bool printStatus)
{
    const ServiceArguments arguments = ParseServiceArguments(words);
    ServiceSession session(arguments.folder);
    if (!session.Open(arguments.name, access, "OpenService")) {
        return 1;
    }
    SERVICE_STATUS status = {};
    const bool done = change(session.Service(), &status);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    session.Keep();
    if (!done) {
        return Failed(function, error);
    }
    if (printStatus) {
        PrintStatus(arguments.name, status);
    } else {
        std::printf("[SC] %s SUCCESS\n", function);
    }
    return 0;
}

}  // namespace

int RunScStart(const Words& words)
{
    return ChangeService(words, SERVICE_START | SERVICE_QUERY_STATUS, "StartService",
                         [](SC_HANDLE service, SERVICE_STATUS* status) {
                             return StartServiceW(service, 0, nullptr) && QueryServiceStatus(service, status);
                         },
                         true);
}

int RunScStop(const Words& words)
{
    return ChangeService(words, SERVICE_STOP | SERVICE_QUERY_STATUS, "ControlService",
                         [](SC_HANDLE service, SERVICE_STATUS* status) {
                             return ControlService(service, SERVICE_CONTROL_STOP, status) != FALSE;
                         },
                         true);
}

int RunScDelete(const Words& words)
{
    return ChangeService(words, DELETE, "DeleteService",
                         [](SC_HANDLE service, SERVICE_STATUS*) { return DeleteService(service) != FALSE; }, false);
}

}  // namespace Cli
}  // namespace winsim
