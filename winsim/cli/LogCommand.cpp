// log: what happened on a machine, oldest first of each kind.
#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "persist/FieldText.h"

namespace winsim {
namespace Cli {

namespace {

// One line on the terminal: line breaks shown as \r and \n.
std::string OneLine(const std::u16string& text)
{
    std::u16string escaped;
    for (char16_t unit : text) {
        if (unit == u'\n') {
            escaped += u"\\n";
        } else if (unit == u'\r') {
            escaped += u"\\r";
        } else {
            escaped.push_back(unit);
        }
    }
    return Utf8(escaped);
}

}  // namespace

int RunLog(const Words& words)
{
    Arguments arguments(words, {}, {});
    const std::unique_ptr<Machine> machine = OpenTarget(arguments, false).machine;
    const Records& records = machine->records;
    for (const MessageBoxRecord& box : records.messageBoxes) {
        std::printf("message box: [%s] %s (flags %s)\n", OneLine(box.caption).c_str(), OneLine(box.text).c_str(),
                    FieldText::Hex32(box.flags).c_str());
    }
    for (const ProcessRecord& process : records.processes) {
        std::printf("process %lu: %s (started at tick %llu in %s, exit code %lu)\n",
                    static_cast<unsigned long>(process.processId), OneLine(process.commandLine).c_str(),
                    static_cast<unsigned long long>(process.startTick), Utf8(process.currentDirectory).c_str(),
                    static_cast<unsigned long>(process.exitCode));
    }
    if (records.debugBreaks != 0) {
        std::printf("debug breaks: %u\n", records.debugBreaks);
    }
    if (records.messageBoxes.empty() && records.processes.empty() && records.debugBreaks == 0) {
        std::printf("Nothing recorded.\n");
    }
    return 0;
}

}  // namespace Cli
}  // namespace winsim
