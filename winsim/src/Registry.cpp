#include <winsim/Registry.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <winsim/errors.h>

namespace winsim {

namespace {

// First subkey whose name does not sort before `name`.
std::vector<std::shared_ptr<Registry::Key>>::const_iterator LowerBound(
    const std::vector<std::shared_ptr<Registry::Key>>& subkeys, const std::u16string& name)
{
    return std::lower_bound(subkeys.begin(), subkeys.end(), name,
                            [](const std::shared_ptr<Registry::Key>& key, const std::u16string& wanted) {
                                return CompareRegistryNames(key->Name(), wanted) < 0;
                            });
}

// Splits "HIVE\rest" into the hive and the relative path.
bool SplitFullPath(const std::u16string& path, RegistryHive* hive, std::u16string* rest)
{
    const std::size_t separator = path.find(u'\\');
    if (!Registry::ParseHiveName(path.substr(0, separator), hive)) {
        return false;
    }
    *rest = separator == std::u16string::npos ? std::u16string() : path.substr(separator + 1);
    return true;
}

}  // namespace

Registry::Key::Key(std::u16string name, bool isVolatile) : m_name(std::move(name)), m_volatile(isVolatile) {}

std::shared_ptr<Registry::Key> Registry::Key::FindSubkey(const std::u16string& name) const
{
    auto found = LowerBound(m_subkeys, name);
    if (found != m_subkeys.end() && SameRegistryName((*found)->Name(), name)) {
        return *found;
    }
    return nullptr;
}

std::shared_ptr<Registry::Key> Registry::Key::AddSubkey(const std::u16string& name, bool isVolatile)
{
    auto found = LowerBound(m_subkeys, name);
    if (found != m_subkeys.end() && SameRegistryName((*found)->Name(), name)) {
        return *found;
    }
    auto key = std::make_shared<Key>(name, isVolatile);
    key->m_parent = weak_from_this();
    m_subkeys.insert(found, key);
    return key;
}

bool Registry::Key::RemoveSubkey(const std::u16string& name)
{
    auto found = LowerBound(m_subkeys, name);
    if (found == m_subkeys.end() || !SameRegistryName((*found)->Name(), name)) {
        return false;
    }
    (*found)->MarkDeleted();
    m_subkeys.erase(found);
    return true;
}

const Registry::Value* Registry::Key::FindValue(const std::u16string& name) const
{
    for (const Value& value : m_values) {
        if (SameRegistryName(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

void Registry::Key::SetValue(const std::u16string& name, DWORD type, std::vector<BYTE> data)
{
    for (Value& value : m_values) {
        // Windows keeps the name's first spelling when a value is replaced.
        if (SameRegistryName(value.name, name)) {
            value.type = type;
            value.data = std::move(data);
            return;
        }
    }
    Value value;
    value.name = name;
    value.type = type;
    value.data = std::move(data);
    m_values.push_back(std::move(value));
}

bool Registry::Key::DeleteValue(const std::u16string& name)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (SameRegistryName(it->name, name)) {
            m_values.erase(it);
            return true;
        }
    }
    return false;
}

void Registry::Key::MarkDeleted()
{
    m_deleted = true;
    m_parent.reset();
    for (const auto& subkey : m_subkeys) {
        subkey->MarkDeleted();
    }
    m_subkeys.clear();
}

void Registry::Key::RemoveVolatileSubkeys()
{
    for (auto it = m_subkeys.begin(); it != m_subkeys.end();) {
        if ((*it)->IsVolatile()) {
            (*it)->MarkDeleted();
            it = m_subkeys.erase(it);
        } else {
            (*it)->RemoveVolatileSubkeys();
            ++it;
        }
    }
}

Registry::Registry(Content content)
    : m_localMachine(std::make_shared<Key>(u"HKEY_LOCAL_MACHINE")),
      m_currentUser(std::make_shared<Key>(u"HKEY_CURRENT_USER"))
{
    if (content == Content::DefaultKeys) {
        static const char16_t* const kDefaultKeys[] = {
            u"HKLM\\HARDWARE",
            u"HKLM\\SAM",
            u"HKLM\\SECURITY",
            u"HKLM\\SOFTWARE",
            u"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
            u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application",
            u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\System",
        };
        for (const char16_t* path : kDefaultKeys) {
            CreateKey(path);
        }
    }
}

const std::shared_ptr<Registry::Key>& Registry::RootPointer(RegistryHive hive) const
{
    return hive == RegistryHive::LocalMachine ? m_localMachine : m_currentUser;
}

bool Registry::ParseHiveName(const std::u16string& name, RegistryHive* hive)
{
    if (SameRegistryName(name, u"HKEY_LOCAL_MACHINE") || SameRegistryName(name, u"HKLM")) {
        *hive = RegistryHive::LocalMachine;
        return true;
    }
    if (SameRegistryName(name, u"HKEY_CURRENT_USER") || SameRegistryName(name, u"HKCU")) {
        *hive = RegistryHive::CurrentUser;
        return true;
    }
    return false;
}

const char16_t* Registry::HiveName(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

std::shared_ptr<Registry::Key> Registry::FindKey(const std::u16string& path) const
{
    RegistryHive hive;
    std::u16string rest;
    std::vector<std::u16string> names;
    if (!SplitFullPath(path, &hive, &rest) || SplitRegistryPath(rest, &names) != ERROR_SUCCESS) {
        return nullptr;
    }
    std::shared_ptr<Key> key = RootPointer(hive);
    for (const std::u16string& name : names) {
        key = key->FindSubkey(name);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

std::shared_ptr<Registry::Key> Registry::CreateKey(const std::u16string& path)
{
    RegistryHive hive;
    std::u16string rest;
    std::vector<std::u16string> names;
    if (!SplitFullPath(path, &hive, &rest) || SplitRegistryPath(rest, &names) != ERROR_SUCCESS) {
        throw std::invalid_argument("not a registry key path under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    }
    std::shared_ptr<Key> key = RootPointer(hive);
    for (const std::u16string& name : names) {
        key = key->AddSubkey(name);
    }
    return key;
}

HKEY Registry::OpenHandle(std::shared_ptr<Key> key, RegistryHive hive, DWORD access)
{
    const std::uintptr_t value = m_nextHandle;
    m_nextHandle += 4;
    m_handles[value] = Handle{std::move(key), hive, access};
    return reinterpret_cast<HKEY>(value);
}

const Registry::Handle* Registry::FindHandle(HKEY handle) const
{
    auto found = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == m_handles.end() ? nullptr : &found->second;
}

bool Registry::CloseHandle(HKEY handle)
{
    return m_handles.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
}

void Registry::ReplaceTrees(Registry& other)
{
    m_localMachine->MarkDeleted();
    m_currentUser->MarkDeleted();
    m_localMachine = std::move(other.m_localMachine);
    m_currentUser = std::move(other.m_currentUser);
    other.m_localMachine = std::make_shared<Key>(u"HKEY_LOCAL_MACHINE");
    other.m_currentUser = std::make_shared<Key>(u"HKEY_CURRENT_USER");
}

void Registry::OnReboot()
{
    m_handles.clear();
    m_localMachine->RemoveVolatileSubkeys();
    m_currentUser->RemoveVolatileSubkeys();
}

LONG SplitRegistryPath(const std::u16string& path, std::vector<std::u16string>* names)
{
    names->clear();
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = path.size();
        }
        if (end == start) {
            names->clear();
            return ERROR_BAD_PATHNAME;
        }
        if (end - start > Registry::kMaxKeyNameLength) {
            names->clear();
            return ERROR_INVALID_PARAMETER;
        }
        names->push_back(path.substr(start, end - start));
        // One trailing backslash ends the path.
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

std::vector<BYTE> UnitBytes(const std::u16string& text, bool terminated)
{
    std::vector<BYTE> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    if (terminated) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

std::u16string BytesToUnits(const std::vector<BYTE>& data)
{
    std::u16string units;
    units.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return units;
}

std::u16string StringDataText(const std::vector<BYTE>& data)
{
    std::u16string units = BytesToUnits(data);
    const std::size_t end = units.find(u'\0');
    if (end != std::u16string::npos) {
        units.resize(end);
    }
    return units;
}

}  // namespace winsim
