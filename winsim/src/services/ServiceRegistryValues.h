// Typed values of a service's registry key, read the way the service control
// manager reads them: a value of another type counts as absent.
#pragma once

#include <string>
#include <vector>

#include <winsim/Registry.h>

namespace winsim {
namespace service_values {

bool ReadDword(const Registry::Key& key, const std::u16string& name, DWORD* value);
// REG_SZ or REG_EXPAND_SZ, cut at the first zero unit.
bool ReadString(const Registry::Key& key, const std::u16string& name, std::u16string* value);
// REG_MULTI_SZ: the non-empty strings.
std::vector<std::u16string> ReadMultiString(const Registry::Key& key, const std::u16string& name);

void WriteDword(Registry::Key& key, const std::u16string& name, DWORD value);
// REG_SZ or REG_EXPAND_SZ with its terminator.
void WriteString(Registry::Key& key, const std::u16string& name, DWORD type, const std::u16string& value);
// Each string with its terminator, then one more zero unit.
void WriteMultiString(Registry::Key& key, const std::u16string& name, const std::vector<std::u16string>& values);

}  // namespace service_values
}  // namespace winsim
