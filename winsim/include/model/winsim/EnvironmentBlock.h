// A process's environment variables: names compare without regard to case
// and keep the case they were set with.
#pragma once

#include <map>
#include <string>

namespace winsim {

class EnvironmentBlock {
public:
    EnvironmentBlock();

    // False when the variable does not exist.
    bool Get(const std::u16string& name, std::u16string& value) const;
    void Set(const std::u16string& name, const std::u16string& value);
    void Remove(const std::u16string& name);

    // Name = value pairs in the block's (case-insensitive) order.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> const& Entries() const { return m_entries; }

private:
    // Keyed by the upper-cased name; holds the name as set and the value.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> m_entries;
};

}  // namespace winsim
