#include <winsim/EnvironmentBlock.h>

namespace winsim {

namespace {

std::u16string Key(const std::u16string& name)
{
    std::u16string key = name;
    for (char16_t& unit : key) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return key;
}

}  // namespace

EnvironmentBlock::EnvironmentBlock()
{
    Set(u"SystemRoot", u"C:\\Windows");
    Set(u"windir", u"C:\\Windows");
    Set(u"SystemDrive", u"C:");
    Set(u"ProgramFiles", u"C:\\Program Files");
    Set(u"Path", u"C:\\Windows\\system32;C:\\Windows");
    Set(u"TEMP", u"C:\\Windows\\Temp");
}

bool EnvironmentBlock::Get(const std::u16string& name, std::u16string& value) const
{
    auto found = m_entries.find(Key(name));
    if (found == m_entries.end()) {
        return false;
    }
    value = found->second.second;
    return true;
}

void EnvironmentBlock::Set(const std::u16string& name, const std::u16string& value)
{
    m_entries[Key(name)] = std::make_pair(name, value);
}

void EnvironmentBlock::Remove(const std::u16string& name)
{
    m_entries.erase(Key(name));
}

}  // namespace winsim
