// The models of the product's stand-in component images: the two drivers
// (tg5ohrxe.sys, tv8ohrxe.sys) for the service manager, and the auto-removal
// service program (tc4ohrxe.exe) for the service manager and for
// CreateProcessW. A program that runs the installer on simulated machines
// registers them once (RegisterModels); every machine it makes then has
// them, and its process starts from the installer's file. A test may replace
// any of them with its own model (ServiceManager::SetDriverModel and the like).
#pragma once

#include <memory>
#include <string>

#include "StandinDriver.h"
#include "StandinRemovalProgram.h"

namespace winsim {
class Machine;
}

namespace Standins {

class StandinModels {
public:
    static const StandinDriverIdentity kSyncDriver;  // tg5ohrxe
    static const StandinDriverIdentity kEnvDriver;   // tv8ohrxe
    static const char16_t kServiceName[];           // tc4ohrxe
    // Where the installer's process starts from on a new machine.
    static const char16_t kInstallerPath[];

    // Every machine made from now on in this process gets the models; called
    // once, from the program's start (later calls change nothing).
    static void RegisterModels();
    // The models of a machine made after RegisterModels; std::logic_error
    // for a machine made before.
    static StandinModels& Of(winsim::Machine& machine);

    // Registers the models with the machine's service manager and process table.
    explicit StandinModels(winsim::Machine& machine);
    StandinModels(const StandinModels&) = delete;
    StandinModels& operator=(const StandinModels&) = delete;

    // The switches of a driver (by its name, without regard to case); they
    // hold for every later load. Null for a name that is no stand-in driver.
    StandinDriverSettings* Settings(const std::u16string& driverName);
    // The stand-in driver loaded for that service, null when none runs.
    std::shared_ptr<StandinDriver> Loaded(const std::u16string& serviceName) const;

private:
    winsim::Machine& m_machine;
    std::shared_ptr<StandinDriverSettings> m_syncSettings;
    std::shared_ptr<StandinDriverSettings> m_envSettings;
};

}  // namespace Standins
