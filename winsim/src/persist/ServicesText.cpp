// services.txt: what the services are doing in this boot. Their
// configuration is the registry's; a running service is started again (its
// model loaded, its devices made) when the machine is loaded.
#include <winsim/Machine.h>

#include "persist/MachineParts.h"

namespace winsim {
namespace MachineParts {

namespace {

const std::pair<const char*, unsigned int> kStates[] = {
    {"stopped", SERVICE_STOPPED},
    {"start-pending", SERVICE_START_PENDING},
    {"stop-pending", SERVICE_STOP_PENDING},
    {"running", SERVICE_RUNNING},
    {"continue-pending", SERVICE_CONTINUE_PENDING},
    {"pause-pending", SERVICE_PAUSE_PENDING},
    {"paused", SERVICE_PAUSED},
};

const char* StateName(DWORD state)
{
    for (const auto& entry : kStates) {
        if (entry.second == state) {
            return entry.first;
        }
    }
    return "stopped";
}

}  // namespace

std::string WriteServices(const Machine& machine)
{
    const ServiceManager& services = machine.services;
    SettingsWriter writer(
        "What the services do in this boot (their configuration is in registry.reg). A\n"
        "service not listed is stopped and was never started.");
    for (const std::u16string& name : services.ServiceNames()) {
        const ServiceRuntime* runtime = services.Runtime(name);
        if (!runtime) {
            continue;
        }
        writer.Section("service");
        writer.Set("name", name);
        writer.SetRaw("state", StateName(runtime->state));
        writer.SetRaw("exit code", std::to_string(runtime->win32ExitCode));
        writer.SetRaw("service exit code", std::to_string(runtime->serviceSpecificExitCode));
    }
    return writer.Text();
}

void ReadServices(const SettingsFile& file, Machine& machine)
{
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name != "service") {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        const SettingsEntry* nameEntry = reader.Find("name");
        if (!nameEntry || !reader.Has("state")) {
            reader.FailSection("a [service] needs its \"name\" and \"state\"");
        }
        const std::u16string name = reader.TextOf(*nameEntry);
        const DWORD state = reader.Choice("state",
                                          {kStates[0], kStates[1], kStates[2], kStates[3], kStates[4], kStates[5],
                                           kStates[6]},
                                          SERVICE_STOPPED);
        const DWORD exitCode = static_cast<DWORD>(reader.Number("exit code", 0xFFFFFFFFu, 0));
        const DWORD serviceExitCode = static_cast<DWORD>(reader.Number("service exit code", 0xFFFFFFFFu, 0));
        reader.Finish();
        if (!machine.services.Exists(name)) {
            reader.Fail(*nameEntry, "no service of that name in the registry");
        }
        if (machine.services.Runtime(name)) {
            reader.Fail(*nameEntry, "the service is listed twice");
        }
        const DWORD error = machine.services.RestoreState(name, state, exitCode, serviceExitCode);
        if (error != 0) {
            reader.Fail(*nameEntry, std::string("the service cannot be ") + StateName(state) + " again (error " +
                                        std::to_string(error) + ")");
        }
    }
}

}  // namespace MachineParts
}  // namespace winsim
