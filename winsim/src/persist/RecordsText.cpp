// log.txt: what the machine recorded for people to see (message boxes,
// programs started, debug breaks), kept across runs so that a later look
// shows every run.
#include <winsim/Machine.h>

#include "persist/FieldText.h"
#include "persist/MachineParts.h"

namespace winsim {
namespace MachineParts {

std::string WriteRecords(const Machine& machine)
{
    const Records& records = machine.records;
    SettingsWriter writer("What happened on the machine, oldest first.");
    writer.Section("counts");
    writer.SetRaw("debug breaks", std::to_string(records.debugBreaks));
    for (const MessageBoxRecord& box : records.messageBoxes) {
        writer.Section("message box");
        writer.Set("caption", box.caption);
        writer.Set("text", box.text);
        writer.SetRaw("flags", FieldText::Hex32(box.flags));
    }
    for (const ProcessRecord& process : records.processes) {
        writer.Section("process");
        writer.Set("image", process.image);
        writer.Set("command line", process.commandLine);
        writer.Set("current directory", process.currentDirectory);
        writer.SetRaw("creation flags", FieldText::Hex32(process.creationFlags));
        writer.SetRaw("process id", std::to_string(process.processId));
        writer.SetRaw("start tick", std::to_string(process.startTick));
        writer.SetRaw("exit code", std::to_string(process.exitCode));
    }
    return writer.Text();
}

void ReadRecords(const SettingsFile& file, Machine& machine)
{
    Records& records = machine.records;
    records = Records();
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name == "counts") {
            records.debugBreaks = static_cast<unsigned int>(reader.Number("debug breaks", 0xFFFFFFFFu, 0));
        } else if (section.name == "message box") {
            MessageBoxRecord box;
            box.caption = reader.Text("caption", u"");
            box.text = reader.Text("text", u"");
            box.flags = static_cast<UINT>(reader.Number("flags", 0xFFFFFFFFu, 0));
            records.messageBoxes.push_back(box);
        } else if (section.name == "process") {
            ProcessRecord process;
            process.image = reader.Text("image", u"");
            process.commandLine = reader.Text("command line", u"");
            process.currentDirectory = reader.Text("current directory", u"");
            process.creationFlags = static_cast<DWORD>(reader.Number("creation flags", 0xFFFFFFFFu, 0));
            process.processId = static_cast<DWORD>(reader.Number("process id", 0xFFFFFFFFu, 0));
            process.startTick = reader.Number("start tick", UINT64_MAX, 0);
            process.exitCode = static_cast<DWORD>(reader.Number("exit code", 0xFFFFFFFFu, 0));
            records.processes.push_back(process);
        } else {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        reader.Finish();
    }
}

}  // namespace MachineParts
}  // namespace winsim
