// process.txt: how the program's process starts on the machine (its image,
// bitness, current directory, a debugger) and its environment variables.
#include <winsim/Machine.h>

#include "persist/MachineParts.h"

namespace winsim {
namespace MachineParts {

std::string WriteProcess(const Machine& machine)
{
    const ProcessState& process = machine.process;
    SettingsWriter writer(
        "How the program's process starts on this machine. Its command line comes\n"
        "from each run.");
    writer.Section("process");
    writer.Set("module", process.ModulePath());
    writer.SetRaw("bitness", std::to_string(process.bitness));
    writer.Set("current directory", process.currentDirectory);
    writer.SetRaw("debugger attached", process.debuggerAttached ? "yes" : "no");
    writer.Section("environment");
    for (const auto& entry : process.environment.Entries()) {
        writer.Set(entry.second.first, entry.second.second);
    }
    return writer.Text();
}

void ReadProcess(const SettingsFile& file, Machine& machine)
{
    ProcessState& process = machine.process;
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name == "process") {
            process.SetModulePath(reader.Text("module", process.ModulePath()));
            process.bitness = reader.Choice("bitness", {{"32", 32}, {"64", 64}}, process.bitness);
            if (const SettingsEntry* entry = reader.Find("current directory")) {
                std::u16string directory = reader.TextOf(*entry);
                // Windows keeps the current directory as a full path with a
                // trailing backslash; the file functions rely on it.
                bool full = directory.size() >= 3 && directory[1] == u':' && directory[2] == u'\\';
                bool unc = directory.size() >= 2 && directory[0] == u'\\' && directory[1] == u'\\';
                if (!(full || unc) || directory.back() != u'\\') {
                    reader.Fail(*entry, "\"current directory\" is a full path ending in a backslash, such as C:\\");
                }
                process.currentDirectory = directory;
            }
            process.debuggerAttached = reader.Flag("debugger attached", process.debuggerAttached);
        } else if (section.name == "environment") {
            std::vector<std::u16string> names;
            for (const auto& entry : process.environment.Entries()) {
                names.push_back(entry.second.first);
            }
            for (const std::u16string& name : names) {
                process.environment.Remove(name);
            }
            for (const SettingsEntry& entry : section.entries) {
                if (entry.key.empty() || entry.key.find(u'=') != std::u16string::npos) {
                    reader.Fail(entry, "a variable name is not empty and holds no '='");
                }
                std::u16string ignored;
                if (process.environment.Get(entry.key, ignored)) {
                    reader.Fail(entry, "a variable is given twice (names ignore case)");
                }
                process.environment.Set(entry.key, reader.TextOf(entry));
            }
            continue;
        } else {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        reader.Finish();
    }
}

}  // namespace MachineParts
}  // namespace winsim
