#include "RegistryArguments.h"

#include <algorithm>
#include <cctype>

#include <winsim/errors.h>
#include <winsim/winreg.h>

#include "CliArguments.h"

namespace winsim {
namespace Cli {

namespace {

const struct {
    DWORD type;
    const char* name;
} kTypes[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

}  // namespace

KeyArgument ParseKeyArgument(const std::string& text)
{
    std::u16string key = Units(text, "KEY");
    while (!key.empty() && key.back() == u'\\') {
        key.pop_back();
    }
    const std::size_t separator = key.find(u'\\');
    RegistryHive hive;
    std::vector<std::u16string> names;
    const std::u16string rest = separator == std::u16string::npos ? std::u16string() : key.substr(separator + 1);
    if (!Registry::ParseHiveName(key.substr(0, separator), &hive) ||
        SplitRegistryPath(rest, &names) != ERROR_SUCCESS) {
        throw UsageError("invalid key name \"" + text + "\" (it starts with HKLM or HKCU, such as HKLM\\Software)");
    }
    KeyArgument argument;
    argument.display = Registry::HiveName(hive);
    if (!rest.empty()) {
        argument.display += u"\\" + rest;
    }
    argument.isRoot = names.empty();
    return argument;
}

std::string TypeName(DWORD type)
{
    for (const auto& entry : kTypes) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "REG_UNKNOWN";
}

bool TypeFromName(const std::string& name, DWORD* type)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const auto& entry : kTypes) {
        if (upper == entry.name) {
            *type = entry.type;
            return true;
        }
    }
    return false;
}

}  // namespace Cli
}  // namespace winsim
