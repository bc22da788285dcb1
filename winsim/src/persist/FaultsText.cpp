// faults.txt: the faults still armed, each counted from the calls made so far.
#include <winsim/Machine.h>

#include "persist/FieldText.h"
#include "persist/MachineParts.h"

namespace winsim {
namespace MachineParts {

std::string WriteFaults(const Machine& machine)
{
    SettingsWriter writer(
        "Faults to inject: the call-th call of the function from now on (1 = the next) fails with\n"
        "the error, or ends the process (end = crash or powerloss); with \"every = yes\" that call and all later ones do.");
    for (const FaultInjector::ArmedFault& fault : machine.faults.ArmedFaults()) {
        writer.Section("fault");
        writer.Set("function", std::u16string(fault.function.begin(), fault.function.end()));
        writer.SetRaw("call", std::to_string(fault.callNumber));
        // Windows errors in decimal, as the documentation lists them; other
        // codes (such as 0xE0000004) in hexadecimal.
        writer.SetRaw("error", fault.error < 0x10000 ? std::to_string(fault.error) : FieldText::Hex32(fault.error));
        writer.SetRaw("every", fault.persistent ? "yes" : "no");
        if (fault.kind != FaultKind::Fail) {
            writer.SetRaw("end", fault.kind == FaultKind::PowerLoss ? "powerloss" : "crash");
        }
    }
    return writer.Text();
}

void ReadFaults(const SettingsFile& file, Machine& machine)
{
    machine.faults.Clear();
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name != "fault") {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        const SettingsEntry* function = reader.Find("function");
        if (!function || !reader.Has("call") || !reader.Has("error")) {
            reader.FailSection("a [fault] needs \"function\", \"call\" and \"error\"");
        }
        const std::string name = reader.FunctionNameOf(*function);
        const unsigned int call = static_cast<unsigned int>(reader.Number("call", 0xFFFFFFFFu, 0));
        if (call == 0) {
            reader.Fail(*reader.Find("call"), "calls count from 1 (the next call)");
        }
        const DWORD error = static_cast<DWORD>(reader.Number("error", 0xFFFFFFFFu, 0));
        const bool every = reader.Flag("every", false);
        const FaultKind kind = static_cast<FaultKind>(reader.Choice(
            "end",
            {{"crash", static_cast<unsigned int>(FaultKind::Crash)},
             {"powerloss", static_cast<unsigned int>(FaultKind::PowerLoss)}},
            static_cast<unsigned int>(FaultKind::Fail)));
        reader.Finish();
        if (kind != FaultKind::Fail) {
            if (every) {
                reader.FailSection("a crash point ends the process once; it goes without \"every = yes\"");
            }
            machine.faults.CrashOnCall(name, call, kind);
        } else if (every) {
            machine.faults.FailFromCall(name, call, error);
        } else {
            machine.faults.FailOnCall(name, call, error);
        }
    }
}

}  // namespace MachineParts
}  // namespace winsim
