// reg query: keys and values in the layout of Windows' reg query.
#include <cstdio>

#include <winsim/winreg.h>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "RegistryArguments.h"

namespace winsim {
namespace Cli {

namespace {

const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.";

// The UTF-16LE strings of string data, split at each terminator; a missing
// last terminator is forgiven, as reg forgives it.
std::vector<std::u16string> Strings(const std::vector<BYTE>& data)
{
    std::vector<std::u16string> strings(1);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            strings.emplace_back();
        } else {
            strings.back().push_back(unit);
        }
    }
    if (strings.back().empty() && strings.size() > 1) {
        strings.pop_back();
    }
    return strings;
}

std::string Hex(const std::vector<BYTE>& data)
{
    std::string text;
    char byte[3];
    for (BYTE b : data) {
        std::snprintf(byte, sizeof(byte), "%02X", b);
        text += byte;
    }
    return text;
}

std::string Data(const Registry::Value& value)
{
    const std::vector<BYTE>& data = value.data;
    switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return Utf8(Strings(data).front());
    case REG_MULTI_SZ: {
        // The list ends at the first empty string (its double terminator).
        std::string text;
        std::size_t count = 0;
        for (const std::u16string& string : Strings(data)) {
            if (string.empty()) {
                break;
            }
            text += (count++ ? "\\0" : "") + Utf8(string);
        }
        return text;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        if (data.size() == 4) {
            unsigned long number = value.type == REG_DWORD
                                       ? data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<unsigned long>(data[3]) << 24)
                                       : data[3] | (data[2] << 8) | (data[1] << 16) | (static_cast<unsigned long>(data[0]) << 24);
            char text[16];
            std::snprintf(text, sizeof(text), "0x%lx", number);
            return text;
        }
        return Hex(data);
    case REG_QWORD:
        if (data.size() == 8) {
            unsigned long long number = 0;
            for (int i = 7; i >= 0; --i) {
                number = (number << 8) | data[static_cast<std::size_t>(i)];
            }
            char text[24];
            std::snprintf(text, sizeof(text), "0x%llx", number);
            return text;
        }
        return Hex(data);
    default:
        return Hex(data);
    }
}

void PrintValue(const Registry::Value& value)
{
    const std::string name = value.name.empty() ? "(Default)" : Utf8(value.name);
    std::printf("    %s    %s    %s\n", name.c_str(), TypeName(value.type).c_str(), Data(value).c_str());
}

// One key and everything below it, in the form of reg query /s.
void PrintTree(const Registry::Key& key, const std::u16string& path)
{
    std::printf("%s\n", Utf8(path).c_str());
    for (const Registry::Value& value : key.Values()) {
        PrintValue(value);
    }
    std::printf("\n");
    for (const auto& subkey : key.Subkeys()) {
        PrintTree(*subkey, path + u"\\" + subkey->Name());
    }
}

}  // namespace

int RunRegQuery(const Words& words)
{
    Arguments arguments(words, {"/s", "/ve"}, {"/v"});
    const std::string folder = arguments.Next("DIR");
    const KeyArgument key = ParseKeyArgument(arguments.Next("KEY"));
    arguments.Done();
    const bool oneValue = arguments.Has("/v") || arguments.Flag("/ve");
    if (arguments.Has("/v") && arguments.Flag("/ve")) {
        throw UsageError("/v and /ve go alone");
    }
    if (oneValue && arguments.Flag("/s")) {
        throw UsageError("/s lists whole keys; it does not go with /v or /ve");
    }
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    std::shared_ptr<Registry::Key> found = machine->registry.FindKey(key.display);
    if (!found) {
        std::fprintf(stderr, "%s\n", kNotFound);
        return 1;
    }
    if (oneValue) {
        const std::u16string name = arguments.Has("/v") ? Units(arguments.Value("/v"), "NAME") : std::u16string();
        const Registry::Value* value = found->FindValue(name);
        if (!value && !name.empty()) {
            std::fprintf(stderr, "%s\n", kNotFound);
            return 1;
        }
        std::printf("\n%s\n", Utf8(key.display).c_str());
        if (value) {
            PrintValue(*value);
        } else {
            std::printf("    (Default)    REG_SZ    (value not set)\n");
        }
        std::printf("\n");
        return 0;
    }
    std::printf("\n");
    if (arguments.Flag("/s")) {
        PrintTree(*found, key.display);
        return 0;
    }
    if (!found->Values().empty()) {
        std::printf("%s\n", Utf8(key.display).c_str());
        for (const Registry::Value& value : found->Values()) {
            PrintValue(value);
        }
        std::printf("\n");
    }
    for (const auto& subkey : found->Subkeys()) {
        std::printf("%s\n", Utf8(key.display + u"\\" + subkey->Name()).c_str());
    }
    return 0;
}

}  // namespace Cli
}  // namespace winsim
