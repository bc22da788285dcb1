// clock.txt: the virtual clock, which goes on across runs and reboots.
#include <winsim/Machine.h>

#include "persist/FileTimeText.h"
#include "persist/MachineParts.h"

namespace winsim {
namespace MachineParts {

std::string WriteClock(const Machine& machine)
{
    SettingsWriter writer("The machine's virtual clock: UTC time, and milliseconds since the last boot.");
    writer.Section("clock");
    writer.SetRaw("system time", FileTimeText::Write(machine.clock.SystemTime()));
    writer.SetRaw("tick count", std::to_string(machine.clock.TickCount()));
    return writer.Text();
}

void ReadClock(const SettingsFile& file, Machine& machine)
{
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name != "clock") {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        std::uint64_t time = reader.Time("system time", machine.clock.SystemTime());
        std::uint64_t ticks = reader.Number("tick count", UINT64_MAX, machine.clock.TickCount());
        reader.Finish();
        // Advancing moves both; the time is set afterwards.
        machine.clock.RestartTicks();
        machine.clock.Advance(ticks);
        machine.clock.SetSystemTime(time);
    }
}

}  // namespace MachineParts
}  // namespace winsim
