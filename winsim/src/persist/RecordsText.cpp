// log.txt: what the machine recorded for people to see (message boxes, debug
// breaks), kept across runs so that a later look shows every run.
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
        } else {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        reader.Finish();
    }
}

}  // namespace MachineParts
}  // namespace winsim
