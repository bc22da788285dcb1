/*
 * Wires the driver and removal-program models into winsim machines. RegisterModels adds a set-up
 * hook, and each machine made afterwards gets the installer's module path, empty arguments and its
 * own StandinModels extension. The constructor registers a StandinDriver factory for each driver
 * image file name and a StandinRemovalProgram factory for the service program and for a process of
 * it. Tests reach the extension through Of, change a driver's switches through Settings and read a
 * running driver through Loaded.
 */
#include "StandinModels.h"

#include <stdexcept>

#include <winsim/Machine.h>
#include <winsim/NameCompare.h>

#include "base/SharedNames.h"

namespace Standins {

using winsim::Machine;
using winsim::ServiceImage;

namespace {

// Each load builds a new StandinDriver with empty holders and open count, while the captured
// settings object outlives loads.
winsim::KernelDriverFactory DriverFactory(const StandinDriverIdentity& identity,
                                          const std::shared_ptr<StandinDriverSettings>& settings)
{
    return [identity, settings](const ServiceImage& image) {
        return std::make_shared<StandinDriver>(identity, image, settings);
    };
}

}  // namespace

const StandinDriverIdentity StandinModels::kSyncDriver = {u"tg5ohrxe", 0x9201, false, false};
const StandinDriverIdentity StandinModels::kEnvDriver = {u"tv8ohrxe", 0x9101, true, true};
const char16_t StandinModels::kServiceName[] = u"tc4ohrxe";
const char16_t StandinModels::kInstallerPath[] = u"C:\\Program Files\\" QM_UTF16(QM_PRODUCT_NAME) u"\\qmdrvinst.exe";

void StandinModels::RegisterModels()
{
    // The flag turns later calls into no-ops, so the hook is added once; machines made before the
    // first call have no extension, and Of throws for them.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    winsim::AddMachineSetUp([](Machine& machine) {
        machine.process.SetModulePath(kInstallerPath);
        machine.process.SetArguments({});
        machine.extensions.Set(std::make_shared<StandinModels>(machine));
    });
}

StandinModels& StandinModels::Of(Machine& machine)
{
    StandinModels* models = machine.extensions.Find<StandinModels>();
    if (!models) {
        throw std::logic_error("the machine has no stand-in models: it was made before StandinModels::RegisterModels");
    }
    return *models;
}

StandinModels::StandinModels(Machine& machine)
    : m_machine(machine),
      m_syncSettings(std::make_shared<StandinDriverSettings>()),
      m_envSettings(std::make_shared<StandinDriverSettings>())
{
    machine.services.SetDriverModel(kSyncDriver.name + u".sys", DriverFactory(kSyncDriver, m_syncSettings));
    machine.services.SetDriverModel(kEnvDriver.name + u".sys", DriverFactory(kEnvDriver, m_envSettings));

    const std::vector<StandinDriverName> drivers = {{kSyncDriver.name, kSyncDriver.deviceType},
                                                    {kEnvDriver.name, kEnvDriver.deviceType}};
    const std::u16string program = std::u16string(kServiceName) + u".exe";
    // The service form takes its name from the image; the process form always uses kServiceName.
    machine.services.SetServiceProgram(program, [&machine, drivers](const ServiceImage& image) {
        return std::make_shared<StandinRemovalProgram>(machine, image.serviceName, drivers);
    });
    machine.processes.SetProgramModel(program, [&machine, drivers](const winsim::ProgramStart&) {
        return std::make_shared<StandinRemovalProgram>(machine, kServiceName, drivers);
    });
}

StandinDriverSettings* StandinModels::Settings(const std::u16string& driverName)
{
    // Names match through NamesEqual; any other name gives nullptr.
    if (winsim::NamesEqual(driverName, kSyncDriver.name)) return m_syncSettings.get();
    if (winsim::NamesEqual(driverName, kEnvDriver.name)) return m_envSettings.get();
    return nullptr;
}

std::shared_ptr<StandinDriver> StandinModels::Loaded(const std::u16string& serviceName) const
{
    const winsim::ServiceRuntime* runtime = m_machine.services.Runtime(serviceName);
    // Returns nullptr when the service has no runtime or its driver is not a StandinDriver.
    return runtime ? std::dynamic_pointer_cast<StandinDriver>(runtime->driver) : nullptr;
}

}  // namespace Standins
