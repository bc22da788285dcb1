#include <winsim/MachineFolder.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <winsim/Machine.h>
#include <winsim/RegistryFile.h>

#include "persist/FileTree.h"
#include "persist/FolderSwap.h"
#include "persist/MachineParts.h"

namespace fs = std::filesystem;

namespace winsim {

namespace {

const char kFactsFile[] = "machine.txt";
const char kProcessFile[] = "process.txt";
const char kClockFile[] = "clock.txt";
const char kFaultsFile[] = "faults.txt";
const char kRecordsFile[] = "log.txt";
const char kVolumesFile[] = "volumes.txt";
const char kFilesFile[] = "files.txt";
const char kRegistryFile[] = "registry.reg";
const char kServicesFile[] = "services.txt";

std::string Describe(const std::string& file, unsigned int line, const std::string& message)
{
    return line == 0 ? file + ": " + message : file + ":" + std::to_string(line) + ": " + message;
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        throw MachineFolderError(path.string(), 0, "cannot write the file");
    }
}

std::string ReadText(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        throw MachineFolderError(path.string(), 0, "the file is missing");
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        throw MachineFolderError(path.string(), 0, "cannot read the file");
    }
    return text;
}

void WriteFolder(const Machine& machine, const fs::path& folder)
{
    std::string registry;
    try {
        registry = WriteRegistryText(machine.registry);
    } catch (const RegistryFileError& error) {
        throw MachineFolderError("the machine cannot be saved: its registry: " + std::string(error.what()));
    }
    WriteText(folder / kRegistryFile, registry);
    // A running service's image is locked again when it loads again.
    std::map<const FileNode*, unsigned int> heldLocks;
    for (const auto& runtime : machine.services.Runtimes()) {
        if (runtime.second.imageNode && runtime.second.holdsImage) {
            ++heldLocks[runtime.second.imageNode.get()];
        }
    }
    WriteText(folder / kFilesFile, FileTree::Save(machine.files, folder.string(), heldLocks));
    WriteText(folder / kServicesFile, MachineParts::WriteServices(machine, folder.string()));
    WriteText(folder / kVolumesFile, MachineParts::WriteVolumes(machine));
    WriteText(folder / kProcessFile, MachineParts::WriteProcess(machine));
    WriteText(folder / kClockFile, MachineParts::WriteClock(machine));
    WriteText(folder / kFaultsFile, MachineParts::WriteFaults(machine));
    WriteText(folder / kRecordsFile, MachineParts::WriteRecords(machine));
    // Last: a folder holding machine.txt is a whole machine.
    WriteText(folder / kFactsFile, MachineParts::WriteFacts(machine));
}

std::unique_ptr<Machine> ReadFolder(const fs::path& folder, const std::function<void(Machine&)>& setUp)
{
    const auto parse = [&](const char* name) { return SettingsFile((folder / name).string(), ReadText(folder / name)); };
    std::unique_ptr<Machine> machine(new Machine());
    if (setUp) {
        setUp(*machine);
    }
    MachineParts::ReadFacts(parse(kFactsFile), *machine);
    MachineParts::ReadProcess(parse(kProcessFile), *machine);
    MachineParts::ReadClock(parse(kClockFile), *machine);
    MachineParts::ReadFaults(parse(kFaultsFile), *machine);
    MachineParts::ReadRecords(parse(kRecordsFile), *machine);
    // The registry first: pending operations that an older folder lists
    // with its volumes join the registry value.
    const fs::path registryPath = folder / kRegistryFile;
    try {
        ReadRegistryText(ReadText(registryPath), machine->registry);
    } catch (const RegistryFileError& error) {
        throw MachineFolderError(registryPath.string(), error.Line(), error.what());
    }
    MachineParts::ReadVolumes(parse(kVolumesFile), *machine);
    FileTree::Load(parse(kFilesFile), folder.string(), machine->files, machine->clock.SystemTime());
    // Folders saved before services were kept have no services.txt.
    std::error_code error;
    if (fs::exists(folder / kServicesFile, error)) {
        MachineParts::ReadServices(parse(kServicesFile), *machine, folder.string());
    }
    return machine;
}

}  // namespace

MachineFolderError::MachineFolderError(const std::string& message) : std::runtime_error(message) {}

MachineFolderError::MachineFolderError(const std::string& file, unsigned int line, const std::string& message)
    : std::runtime_error(Describe(file, line, message))
{
}

bool IsMachineFolder(const std::string& folder)
{
    std::error_code error;
    return fs::is_regular_file(fs::path(folder) / kFactsFile, error);
}

void SaveMachine(const Machine& machine, const std::string& folder)
{
    std::error_code error;
    const fs::path target(folder);
    if (fs::exists(target, error)) {
        if (!fs::is_directory(target, error)) {
            throw MachineFolderError(folder, 0, "not a folder");
        }
        if (!IsMachineFolder(folder) && !fs::is_empty(target, error)) {
            throw MachineFolderError(folder, 0, "the folder holds other things than a machine; it is left as it is");
        }
    }
    std::string fresh;
    try {
        fresh = FolderSwap::MakeSibling(folder, "new");
        WriteFolder(machine, fs::path(fresh));
        FolderSwap::Replace(fresh, folder);
    } catch (const fs::filesystem_error& failure) {
        FolderSwap::RemoveQuietly(fresh);
        throw MachineFolderError(std::string("cannot save the machine: ") + failure.what());
    } catch (...) {
        if (!fresh.empty()) {
            FolderSwap::RemoveQuietly(fresh);
        }
        throw;
    }
}

std::unique_ptr<Machine> LoadMachine(const std::string& folder, const std::function<void(Machine&)>& setUp)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw MachineFolderError(folder, 0, "no such folder");
    }
    if (!IsMachineFolder(folder)) {
        throw MachineFolderError(folder, 0, "not a machine folder (it has no machine.txt)");
    }
    try {
        return ReadFolder(fs::path(folder), setUp);
    } catch (const fs::filesystem_error& failure) {
        throw MachineFolderError(std::string("cannot read the machine: ") + failure.what());
    }
}

}  // namespace winsim
