// services.txt: what the services are doing in this boot. Their
// configuration is the registry's; a running service is started again (its
// model loaded, its devices made) when the machine is loaded.
#include <winsim/Machine.h>

#include <filesystem>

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

const char* StateName(DWORD state)
{
    for (const auto& entry : kStates) {
        if (entry.second == state) {
            return entry.first;
        }
    }
    return "stopped";
}

const char kLoadedFolder[] = "loaded";

// What a loaded service runs, when its file no longer holds it (a driver
// whose image was replaced while it ran), goes into a file of its own.
void WriteImage(const Machine& machine, const std::u16string& name, const ServiceRuntime& runtime,
                const std::string& folder, SettingsWriter& writer)
{
    if (!runtime.loadedImage) {
        return;
    }
    std::u16string path = runtime.imageNode ? machine.files.PathOf(*runtime.imageNode) : std::u16string();
    if (path.empty()) {
        path = runtime.image;
    }
    writer.Set("image", path);
    writer.SetRaw("held", runtime.holdsImage ? "yes" : "no");
    const std::shared_ptr<FileNode> file = machine.files.Find(path);
    if (file && file->data == runtime.loadedImage->data && file->size == runtime.loadedImage->size) {
        return;
    }
    std::string hostName;
    for (char16_t unit : name) {
        hostName.push_back(unit < 0x80 && unit != u'/' && unit != u'\\' ? static_cast<char>(unit) : '_');
    }
    const std::filesystem::path directory = std::filesystem::path(folder) / kLoadedFolder;
    std::filesystem::create_directories(directory);
    FileTree::WriteHostFile(directory / (hostName + ".img"), runtime.loadedImage->data);
    writer.Set("loaded", std::u16string(hostName.begin(), hostName.end()) + u".img");
}

}  // namespace

std::string WriteServices(const Machine& machine, const std::string& folder)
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
        WriteImage(machine, name, *runtime, folder, writer);
    }
    return writer.Text();
}

void ReadServices(const SettingsFile& file, Machine& machine, const std::string& folder)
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
        // Folders saved before loaded images were kept name none: the
        // service loads its image path again.
        SavedImage saved;
        const bool hasImage = reader.Has("image");
        if (hasImage) {
            saved.path = reader.Text("image", u"");
            saved.held = reader.Choice("held", {{"yes", 1}, {"no", 0}}, 0) != 0;
            const SettingsEntry* loaded = reader.Find("loaded");
            if (loaded) {
                const std::u16string name16 = reader.TextOf(*loaded);
                const std::string hostName(name16.begin(), name16.end());
                if (hostName.empty() || hostName.find('/') != std::string::npos || hostName.find("..") != std::string::npos) {
                    reader.Fail(*loaded, "not a file name of the loaded folder");
                }
                saved.contents = FileTree::ReadHostFile(std::filesystem::path(folder) / kLoadedFolder / hostName,
                                                        reader.Label(), loaded->line);
            } else if (const std::shared_ptr<FileNode> image = machine.files.Find(saved.path)) {
                saved.contents = image->data;
                saved.contents.resize(static_cast<std::size_t>(image->size));
            } else {
                reader.Fail(*reader.Find("image"), "no such file, and no loaded copy of it");
            }
        }
        reader.Finish();
        if (!machine.services.Exists(name)) {
            reader.Fail(*nameEntry, "no service of that name in the registry");
        }
        if (machine.services.Runtime(name)) {
            reader.Fail(*nameEntry, "the service is listed twice");
        }
        const DWORD error =
            machine.services.RestoreState(name, state, exitCode, serviceExitCode, hasImage ? &saved : nullptr);
        if (error != 0) {
            reader.Fail(*nameEntry, std::string("the service cannot be ") + StateName(state) + " again (error " +
                                        std::to_string(error) + ")");
        }
    }
}

}  // namespace MachineParts
}  // namespace winsim
