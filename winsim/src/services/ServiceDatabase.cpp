// The service database: service keys in the registry, their configuration,
// creation, change and deletion.
#include <winsim/ServiceManager.h>

#include <algorithm>

#include <winsim/Machine.h>
#include <winsim/errors.h>
#include <winsim/winreg.h>

#include "services/ServiceKeys.h"
#include "services/ServiceRegistryValues.h"

namespace winsim {

using namespace service_values;

const char16_t ServiceManager::kServicesKey[] = u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services";
const char16_t ServiceManager::kGroupOrderKey[] =
    u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceGroupOrder";

namespace {

// Types the service control manager creates; the interactive flag goes only
// with a Win32 service.
bool IsValidType(DWORD type)
{
    const DWORD base = type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
    const bool win32 = base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
    const bool driver = base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER;
    if (type & SERVICE_INTERACTIVE_PROCESS) {
        return win32;
    }
    return win32 || driver;
}

// Boot and system start exist only for drivers.
DWORD CheckConfig(const ServiceConfig& config)
{
    if (!ServiceManager::IsValidName(config.name)) {
        return ERROR_INVALID_NAME;
    }
    if (!IsValidType(config.type) || config.start > SERVICE_DISABLED ||
        config.errorControl > SERVICE_ERROR_CRITICAL) {
        return ERROR_INVALID_PARAMETER;
    }
    const bool driver = (config.type & SERVICE_DRIVER) != 0;
    if (!driver && (config.start == SERVICE_BOOT_START || config.start == SERVICE_SYSTEM_START)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!driver && config.imagePath.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::u16string& entry) { return SameRegistryName(entry, name); });
}

}  // namespace

bool ServiceManager::IsValidName(const std::u16string& name)
{
    return !name.empty() && name.size() <= 256 && name.find_first_of(u"/\\") == std::u16string::npos &&
           name.find(u'\0') == std::u16string::npos;
}

std::vector<std::u16string> ServiceManager::ServiceNames() const
{
    std::vector<std::u16string> names;
    std::shared_ptr<Registry::Key> services = m_machine.registry.FindKey(kServicesKey);
    if (!services) {
        return names;
    }
    for (const std::shared_ptr<Registry::Key>& key : services->Subkeys()) {
        DWORD type = 0;
        if (ReadDword(*key, u"Type", &type)) {
            names.push_back(key->Name());
        }
    }
    return names;
}

bool ServiceManager::Exists(const std::u16string& name) const
{
    return ServiceKey(m_machine.registry, name) != nullptr;
}

bool ServiceManager::ReadConfig(const std::u16string& name, ServiceConfig* config) const
{
    std::shared_ptr<Registry::Key> key = ServiceKey(m_machine.registry, name);
    if (!key) {
        return false;
    }
    ServiceConfig result;
    result.name = key->Name();
    ReadDword(*key, u"Type", &result.type);
    // Windows' defaults for a key that lacks the value.
    result.start = SERVICE_DEMAND_START;
    ReadDword(*key, u"Start", &result.start);
    result.errorControl = SERVICE_ERROR_NORMAL;
    ReadDword(*key, u"ErrorControl", &result.errorControl);
    ReadString(*key, u"ImagePath", &result.imagePath);
    ReadString(*key, u"Group", &result.group);
    ReadDword(*key, u"Tag", &result.tag);
    result.dependOnService = ReadMultiString(*key, u"DependOnService");
    result.dependOnGroup = ReadMultiString(*key, u"DependOnGroup");
    ReadString(*key, u"ObjectName", &result.objectName);
    if (!ReadString(*key, u"DisplayName", &result.displayName) || result.displayName.empty()) {
        result.displayName = result.name;
    }
    ReadString(*key, u"Description", &result.description);
    DWORD deleteFlag = 0;
    result.markedForDelete = ReadDword(*key, u"DeleteFlag", &deleteFlag) && deleteFlag != 0;
    DWORD wow64 = 0;
    result.wow64 = ReadDword(*key, u"WOW64", &wow64) && wow64 != 0;
    *config = result;
    return true;
}

DWORD ServiceManager::Create(const ServiceConfig& requested, DWORD* tag)
{
    DWORD error = CheckConfig(requested);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    ServiceConfig existing;
    if (ReadConfig(requested.name, &existing)) {
        return existing.markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
    }
    ServiceConfig config = requested;
    if (config.displayName.empty()) {
        config.displayName = config.name;
    }
    error = CheckNewDisplayName(config.name, config.displayName);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (DependsOnItself(config)) {
        return ERROR_CIRCULAR_DEPENDENCY;
    }
    if (tag) {
        if (config.group.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
        config.tag = NextTag(config.group);
        *tag = config.tag;
    }
    if (config.objectName.empty() && !(config.type & SERVICE_DRIVER)) {
        config.objectName = u"LocalSystem";
    }
    config.markedForDelete = false;
    WriteConfig(config);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::Change(const ServiceConfig& requested, bool checkDependencies, DWORD* tag)
{
    ServiceConfig existing;
    if (!ReadConfig(requested.name, &existing)) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (existing.markedForDelete) {
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    ServiceConfig config = requested;
    config.name = existing.name;
    if (config.displayName.empty()) {
        config.displayName = config.name;
    }
    DWORD error = CheckConfig(config);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    error = CheckNewDisplayName(config.name, config.displayName);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (checkDependencies && DependsOnItself(config)) {
        return ERROR_CIRCULAR_DEPENDENCY;
    }
    if (tag) {
        if (config.group.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
        config.tag = NextTag(config.group);
        *tag = config.tag;
    }
    WriteConfig(config);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::SetDescription(const std::u16string& name, const std::u16string& description)
{
    ServiceConfig config;
    if (!ReadConfig(name, &config)) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (config.markedForDelete) {
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    config.description = description;
    WriteConfig(config);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::MarkForDelete(const std::u16string& name)
{
    std::shared_ptr<Registry::Key> key = ServiceKey(m_machine.registry, name);
    if (!key) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    DWORD deleteFlag = 0;
    if (ReadDword(*key, u"DeleteFlag", &deleteFlag) && deleteFlag != 0) {
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    // Windows keeps the mark in the key, so it survives until the next boot
    // even when the service cannot go before.
    WriteDword(*key, u"DeleteFlag", 1);
    key->Touch(m_machine.clock.SystemTime());
    DeleteIfUnused(key->Name());
    return ERROR_SUCCESS;
}

void ServiceManager::DeleteIfUnused(const std::u16string& name)
{
    ServiceConfig config;
    if (!ReadConfig(name, &config) || !config.markedForDelete || ServiceHandleCount(name) != 0) {
        return;
    }
    const ServiceRuntime* runtime = Runtime(name);
    if (runtime && runtime->state != SERVICE_STOPPED) {
        return;
    }
    DeleteKey(config.name);
}

void ServiceManager::DeleteKey(const std::u16string& name)
{
    m_runtime.erase(UpperServiceName(name));
    std::shared_ptr<Registry::Key> services = m_machine.registry.FindKey(kServicesKey);
    if (services && services->RemoveSubkey(name)) {
        services->Touch(m_machine.clock.SystemTime());
    }
}

// A display name may not be another service's name or display name, and a
// new name may not be another service's display name.
DWORD ServiceManager::CheckNewDisplayName(const std::u16string& name, const std::u16string& displayName) const
{
    for (const std::u16string& other : ServiceNames()) {
        if (SameRegistryName(other, name)) {
            continue;
        }
        ServiceConfig config;
        ReadConfig(other, &config);
        if (SameRegistryName(displayName, other) || SameRegistryName(displayName, config.displayName) ||
            SameRegistryName(name, config.displayName)) {
            return ERROR_DUPLICATE_SERVICE_NAME;
        }
    }
    return ERROR_SUCCESS;
}

// Whether the service would reach itself through its dependencies: on
// services directly, and on groups through their members.
bool ServiceManager::DependsOnItself(const ServiceConfig& config) const
{
    std::vector<ServiceConfig> all;
    for (const std::u16string& name : ServiceNames()) {
        if (SameRegistryName(name, config.name)) {
            continue;
        }
        ServiceConfig other;
        ReadConfig(name, &other);
        all.push_back(other);
    }
    all.push_back(config);

    std::vector<std::u16string> pending;
    std::vector<std::u16string> visited;
    auto follow = [&](const ServiceConfig& service) {
        for (const std::u16string& dependency : service.dependOnService) {
            pending.push_back(dependency);
        }
        for (const std::u16string& group : service.dependOnGroup) {
            for (const ServiceConfig& member : all) {
                if (!member.group.empty() && SameRegistryName(member.group, group)) {
                    pending.push_back(member.name);
                }
            }
        }
    };
    follow(config);
    while (!pending.empty()) {
        const std::u16string name = pending.back();
        pending.pop_back();
        if (SameRegistryName(name, config.name)) {
            return true;
        }
        if (Contains(visited, name)) {
            continue;
        }
        visited.push_back(name);
        for (const ServiceConfig& service : all) {
            if (SameRegistryName(service.name, name)) {
                follow(service);
            }
        }
    }
    return false;
}

DWORD ServiceManager::NextTag(const std::u16string& group) const
{
    DWORD highest = 0;
    for (const std::u16string& name : ServiceNames()) {
        ServiceConfig config;
        ReadConfig(name, &config);
        if (SameRegistryName(config.group, group)) {
            highest = std::max(highest, config.tag);
        }
    }
    return highest + 1;
}

void ServiceManager::WriteConfig(const ServiceConfig& config)
{
    std::shared_ptr<Registry::Key> services = m_machine.registry.CreateKey(kServicesKey);
    std::shared_ptr<Registry::Key> key = services->FindSubkey(config.name);
    const std::uint64_t now = m_machine.clock.SystemTime();
    if (!key) {
        key = services->AddSubkey(config.name);
        services->Touch(now);
    }
    auto setOrDelete = [&](const char16_t* value, DWORD type, const std::u16string& text) {
        if (text.empty()) {
            key->DeleteValue(value);
        } else {
            WriteString(*key, value, type, text);
        }
    };
    auto setOrDeleteList = [&](const char16_t* value, const std::vector<std::u16string>& list) {
        if (list.empty()) {
            key->DeleteValue(value);
        } else {
            WriteMultiString(*key, value, list);
        }
    };
    WriteDword(*key, u"Type", config.type);
    WriteDword(*key, u"Start", config.start);
    WriteDword(*key, u"ErrorControl", config.errorControl);
    setOrDelete(u"ImagePath", REG_EXPAND_SZ, config.imagePath);
    setOrDelete(u"Group", REG_SZ, config.group);
    if (config.tag != 0) {
        WriteDword(*key, u"Tag", config.tag);
    } else {
        key->DeleteValue(u"Tag");
    }
    setOrDeleteList(u"DependOnService", config.dependOnService);
    setOrDeleteList(u"DependOnGroup", config.dependOnGroup);
    setOrDelete(u"ObjectName", REG_SZ, config.objectName);
    WriteString(*key, u"DisplayName", REG_SZ, config.displayName.empty() ? config.name : config.displayName);
    setOrDelete(u"Description", REG_SZ, config.description);
    key->Touch(now);
}

}  // namespace winsim
