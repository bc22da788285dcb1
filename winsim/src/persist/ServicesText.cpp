// services.txt: what the services are doing in this boot. Their
// configuration is the registry's; a running service is started again (its
// model loaded, its devices made) when the machine is loaded. A running
// driver whose file was replaced or deleted since it loaded keeps the image
// it loaded in loaded/<number of its [service] section>.
#include <filesystem>

#include <winsim/Machine.h>

#include "persist/FileTree.h"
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

const char kLoadedFolder[] = "loaded";

std::string LoadedImageFile(const std::string& folder, unsigned int section)
{
    return (std::filesystem::path(folder) / kLoadedFolder / std::to_string(section)).string();
}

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

std::string WriteServices(const Machine& machine, const std::string& folder)
{
    const ServiceManager& services = machine.services;
    SettingsWriter writer(
        "What the services do in this boot (their configuration is in registry.reg). A\n"
        "service not listed is stopped and was never started.");
    unsigned int section = 0;
    for (const std::u16string& name : services.ServiceNames()) {
        const ServiceRuntime* runtime = services.Runtime(name);
        if (!runtime) {
            continue;
        }
        ++section;
        writer.Section("service");
        writer.Set("name", name);
        writer.SetRaw("state", StateName(runtime->state));
        writer.SetRaw("exit code", std::to_string(runtime->win32ExitCode));
        writer.SetRaw("service exit code", std::to_string(runtime->serviceSpecificExitCode));
        if (const ServiceRuntime* loaded = services.DriverLoadedFromAnotherImage(name)) {
            writer.Set("loaded image", loaded->image);
            std::filesystem::create_directories(std::filesystem::path(folder) / kLoadedFolder);
            FileTree::WriteHostFile(LoadedImageFile(folder, section), loaded->loadedImage);
        }
    }
    return writer.Text();
}

void ReadServices(const SettingsFile& file, const std::string& folder, Machine& machine)
{
    unsigned int number = 0;
    for (const SettingsSection& section : file.Sections()) {
        ++number;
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
        const SettingsEntry* loadedEntry = reader.Find("loaded image");
        ServiceManager::LoadedImage loaded;
        if (loadedEntry) {
            loaded.path = reader.TextOf(*loadedEntry);
            loaded.bytes = FileTree::ReadHostFile(LoadedImageFile(folder, number), reader.Label(), loadedEntry->line);
        }
        reader.Finish();
        if (!machine.services.Exists(name)) {
            reader.Fail(*nameEntry, "no service of that name in the registry");
        }
        if (machine.services.Runtime(name)) {
            reader.Fail(*nameEntry, "the service is listed twice");
        }
        const DWORD error =
            machine.services.RestoreState(name, state, exitCode, serviceExitCode, loadedEntry ? &loaded : nullptr);
        if (error != 0) {
            reader.Fail(*nameEntry, std::string("the service cannot be ") + StateName(state) + " again (error " +
                                        std::to_string(error) + ")");
        }
    }
}

}  // namespace MachineParts
}  // namespace winsim
