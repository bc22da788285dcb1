// reg add and reg delete: arranging the registry from the shell.
#include <cstdio>

#include <winsim/Registry.h>
#include <winsim/winreg.h>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "RegistryArguments.h"

namespace winsim {
namespace Cli {

namespace {

const char kDone[] = "The operation completed successfully.\n";

void AppendUnits(std::vector<BYTE>& data, const std::u16string& text)
{
    const std::vector<BYTE> bytes = UnitBytes(text);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

std::vector<BYTE> ParseData(DWORD type, const std::string& text)
{
    std::vector<BYTE> data;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK:
        AppendUnits(data, Units(text, "DATA"));
        return data;
    case REG_MULTI_SZ: {
        // reg separates the strings with \0 (a backslash and a zero).
        const std::u16string all = Units(text, "DATA");
        std::size_t start = 0;
        while (!all.empty()) {
            const std::size_t separator = all.find(u"\\0", start);
            const std::u16string part = all.substr(start, separator == std::u16string::npos ? separator : separator - start);
            if (part.empty()) {
                throw UsageError("REG_MULTI_SZ data holds no empty strings");
            }
            AppendUnits(data, part);
            if (separator == std::u16string::npos) {
                break;
            }
            start = separator + 2;
        }
        data.push_back(0);
        data.push_back(0);
        return data;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        const unsigned long long number = text.empty() ? 0 : Number(text, 0xFFFFFFFFull, "REG_DWORD data");
        for (int i = 0; i < 4; ++i) {
            const int shift = type == REG_DWORD ? 8 * i : 8 * (3 - i);
            data.push_back(static_cast<BYTE>(number >> shift));
        }
        return data;
    }
    case REG_QWORD: {
        const unsigned long long number = text.empty() ? 0 : Number(text, ~0ull, "REG_QWORD data");
        for (int i = 0; i < 8; ++i) {
            data.push_back(static_cast<BYTE>(number >> (8 * i)));
        }
        return data;
    }
    default:
        if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw UsageError("binary data is written as pairs of hexadecimal digits, such as 0a1b2c");
        }
        for (std::size_t i = 0; i < text.size(); i += 2) {
            data.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
        }
        return data;
    }
}

}  // namespace

int RunRegAdd(const Words& words)
{
    Arguments arguments(words, {"/ve", "/f"}, {"/v", "/t", "/d"});
    const std::string folder = arguments.Next("DIR");
    const std::string keyText = arguments.Next("KEY");
    const KeyArgument key = ParseKeyArgument(keyText);
    arguments.Done();
    const bool setsValue = arguments.Has("/v") || arguments.Flag("/ve");
    if (arguments.Has("/v") && arguments.Flag("/ve")) {
        throw UsageError("/v and /ve go alone");
    }
    if (!setsValue && (arguments.Has("/t") || arguments.Has("/d"))) {
        throw UsageError("/t and /d go with /v NAME or /ve");
    }
    DWORD type = REG_SZ;
    if (arguments.Has("/t") && !TypeFromName(arguments.Value("/t"), &type)) {
        throw UsageError("unknown type " + arguments.Value("/t") + " (REG_SZ, REG_DWORD, REG_BINARY, ...)");
    }
    std::vector<BYTE> data;
    std::u16string name;
    if (setsValue) {
        data = ParseData(type, arguments.Has("/d") ? arguments.Value("/d") : std::string());
        name = arguments.Has("/v") ? Units(arguments.Value("/v"), "NAME") : std::u16string();
        if (name.size() > Registry::kMaxValueNameLength) {
            throw UsageError("a value name has at most 16383 characters");
        }
    }
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    std::shared_ptr<Registry::Key> target = machine->registry.CreateKey(key.display);
    if (setsValue) {
        target->SetValue(name, type, data);
    }
    target->Touch(machine->clock.SystemTime());
    KeepMachine(*machine, folder);
    std::printf("%s", kDone);
    return 0;
}

int RunRegDelete(const Words& words)
{
    Arguments arguments(words, {"/ve", "/va", "/f"}, {"/v"});
    const std::string folder = arguments.Next("DIR");
    const KeyArgument key = ParseKeyArgument(arguments.Next("KEY"));
    arguments.Done();
    const int choices = (arguments.Has("/v") ? 1 : 0) + (arguments.Flag("/ve") ? 1 : 0) + (arguments.Flag("/va") ? 1 : 0);
    if (choices > 1) {
        throw UsageError("/v, /ve and /va go alone");
    }
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    std::shared_ptr<Registry::Key> found = machine->registry.FindKey(key.display);
    if (!found) {
        throw CommandError("ERROR: The system was unable to find the specified registry key or value.");
    }
    if (arguments.Flag("/va")) {
        std::vector<std::u16string> names;
        for (const Registry::Value& value : found->Values()) {
            names.push_back(value.name);
        }
        for (const std::u16string& name : names) {
            found->DeleteValue(name);
        }
    } else if (choices == 1) {
        const std::u16string name = arguments.Has("/v") ? Units(arguments.Value("/v"), "NAME") : std::u16string();
        if (!found->DeleteValue(name)) {
            throw CommandError("ERROR: The system was unable to find the specified registry key or value.");
        }
    } else {
        if (key.isRoot) {
            throw CommandError("a hive's root cannot be deleted");
        }
        found->Parent()->RemoveSubkey(found->Name());
    }
    KeepMachine(*machine, folder);
    std::printf("%s", kDone);
    return 0;
}

}  // namespace Cli
}  // namespace winsim
