#include "StandinRemovalProgram.h"

#include <winsim/Machine.h>
#include <winsim/Registry.h>
#include <winsim/errors.h>
#include <winsim/fileapi.h>
#include <winsim/winreg.h>
#include <winsim/winsvc.h>

#include "StandinDriver.h"
#include "base/SharedNames.h"

namespace Standins {

using winsim::Device;
using winsim::FileLocation;
using winsim::FileNode;
using winsim::IoRequest;
using winsim::Machine;
using winsim::ProgramExit;
using winsim::ProgramStart;
using winsim::Registry;

namespace {

const char16_t kServices[] = u"HKEY_LOCAL_MACHINE\\" QM_UTF16(QM_SERVICES_KEY);
const char16_t kEventLog[] = u"HKEY_LOCAL_MACHINE\\" QM_UTF16(QM_EVENT_LOG_KEY) u"\\";
// The real program, started as a program with "svc", finds no service
// manager to connect to.
const DWORD kNoServiceController = 1063;  // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT

bool ReadDword(const Registry::Key& key, const std::u16string& name, DWORD* value)
{
    const Registry::Value* found = key.FindValue(name);
    if (!found || found->type != REG_DWORD || found->data.size() != 4) {
        return false;
    }
    *value = found->data[0] | (found->data[1] << 8) | (found->data[2] << 16) | (static_cast<DWORD>(found->data[3]) << 24);
    return true;
}

// One holder record; malformed ones are stale, as the installer's purge
// treats them.
bool IsHolderAlive(const Machine& machine, const Registry::Key& holder)
{
    DWORD mode = 0;
    if (!ReadDword(holder, QM_UTF16(QM_HOLDER_MODE), &mode)) {
        return false;
    }
    if (mode == QM_HOLDER_BOUND_TO_FILE) {
        const Registry::Value* file = holder.FindValue(QM_UTF16(QM_HOLDER_FILE));
        if (!file || file->type != REG_SZ) {
            return false;
        }
        return machine.files.Exists(winsim::StringDataText(file->data));
    }
    if (mode == QM_HOLDER_BOUND_TO_TIME) {
        const Registry::Value* time = holder.FindValue(QM_UTF16(QM_HOLDER_TIME));
        if (!time || time->type != REG_BINARY || time->data.size() != 8) {
            return false;
        }
        std::uint64_t stamp = 0;
        for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | time->data[i];
        return machine.clock.SystemTime() < stamp + StandinDriver::kTimeHolderLife;
    }
    return false;
}

// Holders that the running driver keeps, asked through its control device
// as the program does; a driver that is not running keeps none.
DWORD DriverHolders(const Machine& machine, const StandinDriverName& driver)
{
    const Device* device = machine.devices.Find(driver.name + u"i");
    if (!device) {
        return StandinRemovalProgram::kRemovable;
    }
    if (device->model->Open(GENERIC_READ) != ERROR_SUCCESS) {
        return StandinRemovalProgram::kUnknown;
    }
    IoRequest request{(driver.deviceType << 16) | (StandinDriver::kHolderCountFunction << 2), false, {}, 4};
    std::vector<unsigned char> count;
    const DWORD error = device->model->DeviceIoControl(request, count);
    device->model->Close();
    if (error != ERROR_SUCCESS || count.size() != 4) {
        return StandinRemovalProgram::kUnknown;
    }
    return count[0] | count[1] | count[2] | count[3] ? StandinRemovalProgram::kHeld : StandinRemovalProgram::kRemovable;
}

// A file that cannot go now (a loaded image, an open or mapped file) goes at
// the next boot.
void DeleteFile(Machine& machine, const std::u16string& path)
{
    const FileLocation location = machine.files.Locate(path);
    if (location.error != 0 || !location.node || location.node->IsDirectory()) {
        return;
    }
    FileNode& node = *location.node;
    if (node.imageLocks > 0 || node.mappedViews > 0 || !node.opens.empty() ||
        (node.attributes & FILE_ATTRIBUTE_READONLY)) {
        machine.files.SchedulePendingOperation({path, u"", false});
        return;
    }
    location.parent->Unlink(node);
}

void DeleteKey(Machine& machine, const std::u16string& parentPath, const std::u16string& name)
{
    if (std::shared_ptr<Registry::Key> parent = machine.registry.FindKey(parentPath)) {
        if (parent->RemoveSubkey(name)) {
            parent->Touch(machine.clock.SystemTime());
        }
    }
}

}  // namespace

StandinRemovalProgram::StandinRemovalProgram(Machine& machine, std::u16string serviceName,
                                             std::vector<StandinDriverName> drivers)
    : m_machine(machine), m_serviceName(std::move(serviceName)), m_drivers(std::move(drivers))
{
}

DWORD StandinRemovalProgram::Holders(std::vector<bool>* automatic) const
{
    DWORD result = kRemovable;
    automatic->assign(m_drivers.size(), false);
    for (std::size_t i = 0; i < m_drivers.size(); ++i) {
        DWORD holders = kRemovable;
        if (std::shared_ptr<Registry::Key> lifeTime =
                m_machine.registry.FindKey(kServices + m_drivers[i].name + u"\\" QM_UTF16(QM_LIFETIME_KEY))) {
            DWORD value = 0;
            (*automatic)[i] = ReadDword(*lifeTime, QM_UTF16(QM_LIFETIME_AUTO), &value) && value != 0;
            for (const std::shared_ptr<Registry::Key>& holder : lifeTime->Subkeys()) {
                if (IsHolderAlive(m_machine, *holder)) {
                    holders = kHeld;
                    break;
                }
            }
        }
        if (holders == kRemovable) {
            holders = DriverHolders(m_machine, m_drivers[i]);
        }
        if (holders == kHeld) {
            return kHeld;
        }
        if (holders == kUnknown) {
            result = kUnknown;
        }
    }
    return result;
}

ProgramExit StandinRemovalProgram::Run(const ProgramStart& start)
{
    ProgramExit exit;
    if (start.arguments == std::vector<std::u16string>{u"can-remove-now"}) {
        std::vector<bool> automatic;
        exit.exitCode = Holders(&automatic);
    } else if (!start.arguments.empty() && start.arguments[0] == u"svc") {
        exit.exitCode = kNoServiceController;
    } else {
        exit.exitCode = ERROR_INVALID_PARAMETER;  // after a usage line
    }
    return exit;
}

DWORD StandinRemovalProgram::Start(const std::vector<std::u16string>& arguments)
{
    // Without "svc" the program never connects to the service manager,
    // which gives up after its time-out.
    if (arguments.empty() || arguments[0] != u"svc") {
        m_machine.clock.Advance(winsim::ServiceManager::kStartTimeoutMilliseconds);
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    return ERROR_SUCCESS;
}

void StandinRemovalProgram::Running()
{
    std::vector<bool> automatic;
    m_exitCode = Holders(&automatic) == kRemovable ? RemoveAll(automatic) : ERROR_SUCCESS;
    // The work is done: the service reports that it stopped.
    SERVICE_STATUS status;
    m_machine.services.Control(m_serviceName, SERVICE_CONTROL_STOP, &status);
}

DWORD StandinRemovalProgram::RemoveAll(const std::vector<bool>& automatic)
{
    DWORD error = ERROR_SUCCESS;
    const std::u16string drivers = m_machine.facts.windowsDirectory + u"\\system32\\drivers\\";
    for (std::size_t i = 0; i < m_drivers.size(); ++i) {
        // A driver that was there before the installer came stays.
        if (!automatic[i]) {
            continue;
        }
        const std::u16string& name = m_drivers[i].name;
        if (m_machine.services.Exists(name)) {
            // A boot driver that cannot be stopped goes at the next boot.
            SERVICE_STATUS status;
            m_machine.services.Control(name, SERVICE_CONTROL_STOP, &status);
            const DWORD marked = m_machine.services.MarkForDelete(name);
            if (error == ERROR_SUCCESS && marked != ERROR_SUCCESS && marked != ERROR_SERVICE_MARKED_FOR_DELETE) {
                error = marked;
            }
        }
        DeleteFile(m_machine, drivers + name + u".sys");
        DeleteKey(m_machine, std::u16string(kEventLog) + u"System", name);
    }
    // This service goes once it has stopped, its image at the next boot.
    const DWORD marked = m_machine.services.MarkForDelete(m_serviceName);
    if (error == ERROR_SUCCESS && marked != ERROR_SUCCESS && marked != ERROR_SERVICE_MARKED_FOR_DELETE) {
        error = marked;
    }
    DeleteKey(m_machine, std::u16string(kEventLog) + u"Application", m_serviceName);
    if (const winsim::ServiceRuntime* runtime = m_machine.services.Runtime(m_serviceName)) {
        if (!runtime->image.empty()) {
            m_machine.files.SchedulePendingOperation({runtime->image, u"", false});
        }
    }
    return error;
}

}  // namespace Standins
