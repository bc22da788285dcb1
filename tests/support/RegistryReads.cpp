#include "support/RegistryReads.h"

#include <windows.h>

#include "base/LittleEndian.h"

namespace TestSupport {

std::u16string RegistryReads::ServiceKey(const std::u16string& name)
{
    return u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\" + name;
}

bool RegistryReads::HasKey(const std::u16string& path) const
{
    return m_registry.FindKey(path) != nullptr;
}

const winsim::Registry::Value* RegistryReads::FindValue(const std::u16string& key, const std::u16string& name) const
{
    const std::shared_ptr<winsim::Registry::Key> found = m_registry.FindKey(key);
    return found ? found->FindValue(name) : nullptr;
}

std::u16string RegistryReads::StringValue(const std::u16string& key, const std::u16string& name) const
{
    const winsim::Registry::Value* value = FindValue(key, name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) {
        return std::u16string();
    }
    return winsim::StringDataText(value->data);
}

std::int64_t RegistryReads::DwordValue(const std::u16string& key, const std::u16string& name) const
{
    const winsim::Registry::Value* value = FindValue(key, name);
    if (!value || value->type != REG_DWORD || value->data.size() != 4) {
        return -1;
    }
    return LCommon::Load32(value->data.data());
}

}  // namespace TestSupport
