// Reads of a winsim machine's registry by full path
// (HKEY_LOCAL_MACHINE\...), past the product's code, for fixtures that
// check what the product left there.
#pragma once

#include <cstdint>
#include <string>

#include <winsim/Registry.h>

namespace TestSupport {

class RegistryReads {
public:
    // HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\<name>
    static std::u16string ServiceKey(const std::u16string& name);

protected:
    explicit RegistryReads(const winsim::Registry& registry) : m_registry(registry) {}

    bool HasKey(const std::u16string& path) const;
    // Null when the key or the value is missing.
    const winsim::Registry::Value* FindValue(const std::u16string& key, const std::u16string& name) const;
    // Empty when the value is missing or neither REG_SZ nor REG_EXPAND_SZ.
    std::u16string StringValue(const std::u16string& key, const std::u16string& name) const;
    // -1 when the value is missing or no REG_DWORD.
    std::int64_t DwordValue(const std::u16string& key, const std::u16string& name) const;

private:
    const winsim::Registry& m_registry;
};

}  // namespace TestSupport
