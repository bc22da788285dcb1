// process and env: how the program's process starts, and its environment.
#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"

namespace winsim {
namespace Cli {

int RunProcess(const Words& words)
{
    Arguments arguments(words, {}, {"--module", "--bitness", "--directory", "--debugger"});
    CommandTarget target = OpenTarget(arguments, false);
    const std::string& folder = target.folder;
    const std::unique_ptr<Machine>& machine = target.machine;
    ProcessState& process = machine->process;
    bool changed = false;
    if (arguments.Has("--module")) {
        const std::u16string module = MachinePath(arguments.Value("--module"));
        if (module.back() == u'\\') {
            throw UsageError("--module names a file, not a drive");
        }
        process.SetModulePath(module);
        changed = true;
    }
    if (arguments.Has("--bitness")) {
        const std::string& bitness = arguments.Choice("--bitness", "32", "64");
        if (bitness == "64" && !machine->facts.Is64BitArchitecture()) {
            throw UsageError("a 64-bit process needs a 64-bit processor");
        }
        process.bitness = bitness == "32" ? 32 : 64;
        changed = true;
    }
    if (arguments.Has("--directory")) {
        std::u16string directory = MachinePath(arguments.Value("--directory"));
        std::shared_ptr<FileNode> node = machine->files.Find(directory);
        if (!node || !node->IsDirectory()) {
            throw CommandError(Utf8(directory) + " is not a folder of the machine");
        }
        if (directory.back() != u'\\') {
            directory += u'\\';
        }
        process.currentDirectory = directory;
        changed = true;
    }
    if (arguments.Has("--debugger")) {
        process.debuggerAttached = arguments.Choice("--debugger", "yes", "no") == "yes";
        changed = true;
    }
    if (changed) {
        KeepMachine(*machine, folder);
    }
    std::printf("module: %s\nbitness: %u\ncurrent directory: %s\ndebugger attached: %s\n",
                Utf8(process.ModulePath()).c_str(), process.bitness, Utf8(process.currentDirectory).c_str(),
                process.debuggerAttached ? "yes" : "no");
    return 0;
}

int RunEnv(const Words& words)
{
    Arguments arguments(words, {}, {"--delete"});
    const std::string folder = arguments.Next("DIR");
    std::unique_ptr<Machine> machine;
    EnvironmentBlock* environment = nullptr;
    const auto open = [&]() {
        machine = OpenMachine(folder);
        environment = &machine->process.environment;
    };
    if (arguments.Has("--delete")) {
        arguments.Done();
        const std::u16string name = Units(arguments.Value("--delete"), "NAME");
        open();
        std::u16string ignored;
        if (!environment->Get(name, ignored)) {
            throw CommandError("no variable " + Utf8(name));
        }
        environment->Remove(name);
        KeepMachine(*machine, folder);
        return 0;
    }
    if (!arguments.HasNext()) {
        arguments.Done();
        open();
        for (const auto& entry : environment->Entries()) {
            std::printf("%s=%s\n", Utf8(entry.second.first).c_str(), Utf8(entry.second.second).c_str());
        }
        return 0;
    }
    const std::u16string name = Units(arguments.Next("NAME"), "NAME");
    if (name.empty() || name.find(u'=') != std::u16string::npos) {
        throw UsageError("a variable name is not empty and holds no '='");
    }
    if (arguments.HasNext()) {
        const std::u16string value = Units(arguments.Next("VALUE"), "VALUE");
        arguments.Done();
        open();
        environment->Set(name, value);
        KeepMachine(*machine, folder);
        return 0;
    }
    arguments.Done();
    open();
    std::u16string value;
    if (!environment->Get(name, value)) {
        throw CommandError("no variable " + Utf8(name));
    }
    std::printf("%s\n", Utf8(value).c_str());
    return 0;
}

}  // namespace Cli
}  // namespace winsim
