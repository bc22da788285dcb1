// info: a machine at a glance.
#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "persist/ArchitectureNames.h"
#include "persist/DriveTypeNames.h"
#include "persist/FileTimeText.h"
#include "persist/VolumeNames.h"

namespace winsim {
namespace Cli {

int RunInfo(const Words& words)
{
    Arguments arguments(words, {}, {});
    const std::unique_ptr<Machine> machine = OpenTarget(arguments, false).machine;
    const SystemFacts& facts = machine->facts;
    const char* arch = ArchitectureToName(facts.architecture);
    std::printf("system: Windows %s %u.%u.%u on %s, %s\n", facts.platformId == PlatformId::Nt ? "NT" : "9x",
                facts.majorVersion, facts.minorVersion, facts.buildNumber, arch,
                facts.isAdministrator ? "administrator" : "standard user");
    std::printf("windows directory: %s\n", Utf8(facts.windowsDirectory).c_str());
    std::string lacking;
    for (const std::string& function : facts.LackingFunctions()) {
        lacking += " " + function;
    }
    std::printf("lacking functions:%s\n", lacking.empty() ? " none" : lacking.c_str());
    std::printf("process: %s, %u-bit, in %s%s\n", Utf8(machine->process.ModulePath()).c_str(), machine->process.bitness,
                Utf8(machine->process.currentDirectory).c_str(),
                machine->process.debuggerAttached ? ", debugger attached" : "");
    std::printf("clock: %s, %llu ms since boot\n", FileTimeText::Write(machine->clock.SystemTime()).c_str(),
                static_cast<unsigned long long>(machine->clock.TickCount()));
    const FileSystem& files = machine->files;
    for (const auto& volume : files.Volumes()) {
        const std::u16string name = VolumeNames::NameOf(files, *volume);
        std::printf("volume: %s %s %s%s%s\n", Utf8(name.empty() ? volume->uncRoot : name).c_str(),
                    DriveTypeToName(volume->Type()), Utf8(volume->DeviceName()).c_str(),
                    volume->label.empty() ? "" : ", label ", Utf8(volume->label).c_str());
    }
    for (const std::u16string& device : files.DosDeviceNames()) {
        for (const std::u16string& target : files.DosDeviceTargets(device)) {
            std::printf("dos device: %s -> %s\n", Utf8(device).c_str(), Utf8(target).c_str());
        }
    }
    // As Windows keeps them: the Session Manager's PendingFileRenameOperations,
    // pairs of source and target ("" deletes, "!" replaces), run in order.
    const std::vector<std::u16string> pending = files.PendingFileRenameOperations();
    if (!pending.empty()) {
        std::printf("PendingFileRenameOperations (HKLM\\System\\CurrentControlSet\\Control\\Session Manager):\n");
    }
    for (std::size_t i = 0; i + 1 < pending.size(); i += 2) {
        std::printf("  %s\n  %s\n", Utf8(pending[i]).c_str(),
                    pending[i + 1].empty() ? "\"\"  (delete)" : Utf8(pending[i + 1]).c_str());
    }
    for (const FaultInjector::ArmedFault& fault : machine->faults.ArmedFaults()) {
        if (fault.kind != FaultKind::Fail) {
            std::printf("fault: %s call %u -> %s\n", fault.function.c_str(), fault.callNumber,
                        fault.kind == FaultKind::PowerLoss ? "power loss" : "crash");
            continue;
        }
        std::printf("fault: %s call %u%s -> error %lu\n", fault.function.c_str(), fault.callNumber,
                    fault.persistent ? " and later" : "", static_cast<unsigned long>(fault.error));
    }
    return 0;
}

}  // namespace Cli
}  // namespace winsim
