#include "services/ServiceRegistryValues.h"

#include <winsim/Registry.h>
#include <winsim/winreg.h>

namespace winsim {
namespace service_values {

namespace {

void AppendUnits(std::vector<BYTE>& data, const std::u16string& text)
{
    const std::vector<BYTE> bytes = UnitBytes(text);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

}  // namespace

bool ReadDword(const Registry::Key& key, const std::u16string& name, DWORD* value)
{
    const Registry::Value* found = key.FindValue(name);
    if (!found || found->type != REG_DWORD || found->data.size() < 4) {
        return false;
    }
    *value = static_cast<DWORD>(found->data[0]) | (static_cast<DWORD>(found->data[1]) << 8) |
             (static_cast<DWORD>(found->data[2]) << 16) | (static_cast<DWORD>(found->data[3]) << 24);
    return true;
}

bool ReadString(const Registry::Key& key, const std::u16string& name, std::u16string* value)
{
    const Registry::Value* found = key.FindValue(name);
    if (!found || (found->type != REG_SZ && found->type != REG_EXPAND_SZ)) {
        return false;
    }
    std::u16string text = BytesToUnits(found->data);
    *value = text.substr(0, text.find(u'\0'));
    return true;
}

std::vector<std::u16string> ReadMultiString(const Registry::Key& key, const std::u16string& name)
{
    std::vector<std::u16string> strings;
    const Registry::Value* found = key.FindValue(name);
    if (!found || found->type != REG_MULTI_SZ) {
        return strings;
    }
    const std::u16string text = BytesToUnits(found->data);
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find(u'\0', position);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        if (end == position) {
            break;  // the closing empty string
        }
        strings.push_back(text.substr(position, end - position));
        position = end + 1;
    }
    return strings;
}

void WriteDword(Registry::Key& key, const std::u16string& name, DWORD value)
{
    key.SetValue(name, REG_DWORD,
                 {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                  static_cast<BYTE>(value >> 24)});
}

void WriteString(Registry::Key& key, const std::u16string& name, DWORD type, const std::u16string& value)
{
    std::vector<BYTE> data;
    AppendUnits(data, value);
    key.SetValue(name, type, std::move(data));
}

void WriteMultiString(Registry::Key& key, const std::u16string& name, const std::vector<std::u16string>& values)
{
    std::vector<BYTE> data;
    for (const std::u16string& value : values) {
        AppendUnits(data, value);
    }
    data.push_back(0);
    data.push_back(0);
    key.SetValue(name, REG_MULTI_SZ, std::move(data));
}

}  // namespace service_values
}  // namespace winsim
