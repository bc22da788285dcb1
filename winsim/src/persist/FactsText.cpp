// machine.txt: the folder's format number and the system facts.
#include <winsim/Machine.h>

#include "persist/ArchitectureNames.h"
#include "persist/MachineParts.h"

namespace winsim {
namespace MachineParts {

const unsigned int kFormat = 1;

std::string WriteFacts(const Machine& machine)
{
    const SystemFacts& facts = machine.facts;
    SettingsWriter writer(
        "A simulated Windows machine of winsim. Its registry is registry.reg, its files are the\n"
        "trees under drives and shares (their attributes and times in files.txt).");
    writer.Section("machine");
    writer.SetRaw("format", std::to_string(kFormat));
    writer.Section("system");
    writer.SetRaw("architecture", ArchitectureToName(facts.architecture));
    writer.SetRaw("version", std::to_string(facts.majorVersion) + "." + std::to_string(facts.minorVersion) + "." +
                                 std::to_string(facts.buildNumber));
    writer.SetRaw("platform", facts.platformId == PlatformId::Nt ? "nt" : "9x");
    writer.SetRaw("administrator", facts.isAdministrator ? "yes" : "no");
    writer.Set("windows directory", facts.windowsDirectory);
    for (const std::string& function : facts.LackingFunctions()) {
        writer.Set("lacking function", std::u16string(function.begin(), function.end()));
    }
    return writer.Text();
}

void ReadFacts(const SettingsFile& file, Machine& machine)
{
    SystemFacts& facts = machine.facts;
    bool sawMachine = false;
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name == "machine") {
            reader.OnlyOnce(sawMachine);
            const SettingsEntry* format = reader.Find("format");
            if (!format) {
                reader.FailSection("[machine] needs its \"format\"");
            }
            std::uint64_t number = reader.Number("format", 1000, 0);
            if (number != kFormat) {
                reader.Fail(*format, "format " + std::to_string(number) + " is not one this winsim reads (it reads " +
                                         std::to_string(kFormat) + ")");
            }
        } else if (section.name == "system") {
            if (const SettingsEntry* architecture = reader.Find("architecture")) {
                if (!ArchitectureFromName(architecture->rawValue.c_str(), &facts.architecture)) {
                    reader.Fail(*architecture, "\"architecture\" must be one of x86, x64, ia64");
                }
            }
            if (const SettingsEntry* version = reader.Find("version")) {
                const std::u16string text = reader.TextOf(*version);
                unsigned long long parts[3] = {0, 0, 0};
                int count = 0;
                bool valid = !text.empty();
                for (std::size_t i = 0; i < text.size() && valid; ++i) {
                    if (text[i] == u'.') {
                        valid = i > 0 && text[i - 1] != u'.' && ++count < 3 && i + 1 < text.size();
                    } else if (text[i] >= u'0' && text[i] <= u'9') {
                        parts[count] = parts[count] * 10 + (text[i] - u'0');
                        valid = parts[count] <= 0xFFFFFFFFull;
                    } else {
                        valid = false;
                    }
                }
                if (!valid || count != 2) {
                    reader.Fail(*version, "\"version\" reads major.minor.build, such as 6.1.7601");
                }
                facts.majorVersion = static_cast<unsigned int>(parts[0]);
                facts.minorVersion = static_cast<unsigned int>(parts[1]);
                facts.buildNumber = static_cast<unsigned int>(parts[2]);
            }
            facts.platformId = static_cast<PlatformId>(
                reader.Choice("platform", {{"nt", 2}, {"9x", 1}}, static_cast<unsigned int>(facts.platformId)));
            facts.isAdministrator = reader.Flag("administrator", facts.isAdministrator);
            facts.windowsDirectory = reader.Text("windows directory", facts.windowsDirectory);
            for (const std::string& function : std::set<std::string>(facts.LackingFunctions())) {
                facts.SetFunctionLacking(function, false);
            }
            for (const SettingsEntry* entry : reader.FindAll("lacking function")) {
                facts.SetFunctionLacking(reader.FunctionNameOf(*entry));
            }
        } else {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        reader.Finish();
    }
    if (!sawMachine) {
        file.Fail(0, "the [machine] section with the folder's format is missing");
    }
}

}  // namespace MachineParts
}  // namespace winsim
