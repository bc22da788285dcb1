#include <winsim/DeviceNodes.h>

#include <winsim/Machine.h>

#include <stdexcept>

#include <winsim/winreg.h>

#include "services/ServiceKeys.h"
#include "services/ServiceRegistryValues.h"

namespace winsim {

const GUID DeviceNodes::kLegacyDriverClass = {
    0x8ECC055D, 0x047F, 0x11D1, {0xA5, 0x37, 0x00, 0x00, 0xF8, 0x75, 0x3E, 0xD1}};
const char16_t DeviceNodes::kEnumKey[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum";
const char16_t DeviceNodes::kClassKey[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class";

namespace {

const char16_t kLegacyDriverClassName[] = u"LegacyDriver";

int HexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at `position`.
bool ReadHex(const std::u16string& text, std::size_t position, unsigned int digits, std::uint32_t* value)
{
    std::uint32_t result = 0;
    for (unsigned int i = 0; i < digits; ++i) {
        const int digit = HexValue(text[position + i]);
        if (digit < 0) {
            return false;
        }
        result = (result << 4) | static_cast<std::uint32_t>(digit);
    }
    *value = result;
    return true;
}

// The instance path below the Enum key split at backslashes; false unless
// it has exactly the three parts enumerator, device and instance.
bool SplitInstanceId(const std::u16string& instanceId, std::vector<std::u16string>* parts)
{
    parts->clear();
    std::u16string part;
    for (char16_t unit : instanceId) {
        if (unit == u'\\') {
            parts->push_back(part);
            part.clear();
        } else {
            part.push_back(unit);
        }
    }
    parts->push_back(part);
    if (parts->size() != 3) {
        return false;
    }
    for (const std::u16string& name : *parts) {
        if (name.empty()) {
            return false;
        }
    }
    return true;
}

bool ReadNode(const Registry::Key& key, const std::u16string& instanceId, DeviceNode* node)
{
    std::u16string guidText;
    GUID guid = {};
    if (!service_values::ReadString(key, u"ClassGUID", &guidText) || !DeviceNodes::ParseGuid(guidText, &guid)) {
        return false;
    }
    node->instanceId = instanceId;
    node->classGuid = guid;
    node->className.clear();
    service_values::ReadString(key, u"Class", &node->className);
    node->service.clear();
    node->hasService = service_values::ReadString(key, u"Service", &node->service);
    return true;
}

}  // namespace

DeviceNodes::DeviceNodes(Machine& machine) : m_machine(machine) {}

std::u16string DeviceNodes::GuidText(const GUID& guid)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text = u"{";
    auto append = [&text](std::uint32_t value, unsigned int digits) {
        for (int shift = static_cast<int>(digits) * 4 - 4; shift >= 0; shift -= 4) {
            text.push_back(kDigits[(value >> shift) & 0xF]);
        }
    };
    append(guid.Data1, 8);
    text.push_back(u'-');
    append(guid.Data2, 4);
    text.push_back(u'-');
    append(guid.Data3, 4);
    text.push_back(u'-');
    append(guid.Data4[0], 2);
    append(guid.Data4[1], 2);
    text.push_back(u'-');
    for (unsigned int i = 2; i < 8; ++i) {
        append(guid.Data4[i], 2);
    }
    text.push_back(u'}');
    return text;
}

bool DeviceNodes::ParseGuid(const std::u16string& text, GUID* guid)
{
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-') {
        return false;
    }
    std::uint32_t data1 = 0;
    std::uint32_t data2 = 0;
    std::uint32_t data3 = 0;
    if (!ReadHex(text, 1, 8, &data1) || !ReadHex(text, 10, 4, &data2) || !ReadHex(text, 15, 4, &data3)) {
        return false;
    }
    GUID result = {};
    result.Data1 = data1;
    result.Data2 = static_cast<WORD>(data2);
    result.Data3 = static_cast<WORD>(data3);
    static const std::size_t kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (unsigned int i = 0; i < 8; ++i) {
        std::uint32_t byte = 0;
        if (!ReadHex(text, kBytePositions[i], 2, &byte)) {
            return false;
        }
        result.Data4[i] = static_cast<BYTE>(byte);
    }
    *guid = result;
    return true;
}

bool DeviceNodes::SameGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (unsigned int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

void DeviceNodes::AddClass(const std::u16string& name, const GUID& guid)
{
    std::shared_ptr<Registry::Key> key =
        m_machine.registry.CreateKey(std::u16string(kClassKey) + u"\\" + GuidText(guid));
    service_values::WriteString(*key, u"Class", REG_SZ, name);
    key->Touch(m_machine.clock.SystemTime());
}

std::vector<GUID> DeviceNodes::ClassGuidsByName(const std::u16string& name) const
{
    std::vector<GUID> guids;
    if (SameRegistryName(name, kLegacyDriverClassName)) {
        guids.push_back(kLegacyDriverClass);
    }
    std::shared_ptr<Registry::Key> classes = m_machine.registry.FindKey(kClassKey);
    if (!classes) {
        return guids;
    }
    for (const std::shared_ptr<Registry::Key>& key : classes->Subkeys()) {
        GUID guid = {};
        std::u16string className;
        if (!ParseGuid(key->Name(), &guid) || !service_values::ReadString(*key, u"Class", &className) ||
            !SameRegistryName(className, name)) {
            continue;
        }
        bool known = false;
        for (const GUID& other : guids) {
            known = known || SameGuid(other, guid);
        }
        if (!known) {
            guids.push_back(guid);
        }
    }
    return guids;
}

void DeviceNodes::AddNode(const std::u16string& instanceId, const GUID& classGuid, const std::u16string& className,
                          const std::u16string& service)
{
    std::vector<std::u16string> parts;
    if (!SplitInstanceId(instanceId, &parts)) {
        throw std::invalid_argument("a device instance is enumerator\\device\\instance");
    }
    std::shared_ptr<Registry::Key> key = m_machine.registry.CreateKey(std::u16string(kEnumKey) + u"\\" + instanceId);
    service_values::WriteString(*key, u"ClassGUID", REG_SZ, GuidText(classGuid));
    service_values::WriteString(*key, u"Class", REG_SZ, className);
    if (!service.empty()) {
        service_values::WriteString(*key, u"Service", REG_SZ, service);
    }
    key->Touch(m_machine.clock.SystemTime());
}

std::u16string DeviceNodes::AddLegacyDriverNode(const std::u16string& service)
{
    const std::u16string instanceId = u"Root\\LEGACY_" + UpperServiceName(service) + u"\\0000";
    AddNode(instanceId, kLegacyDriverClass, kLegacyDriverClassName, service);
    std::shared_ptr<Registry::Key> key = m_machine.registry.FindKey(std::u16string(kEnumKey) + u"\\" + instanceId);
    service_values::WriteString(*key, u"DeviceDesc", REG_SZ, service);
    return instanceId;
}

std::vector<DeviceNode> DeviceNodes::Nodes() const
{
    std::vector<DeviceNode> nodes;
    std::shared_ptr<Registry::Key> enumKey = m_machine.registry.FindKey(kEnumKey);
    if (!enumKey) {
        return nodes;
    }
    for (const std::shared_ptr<Registry::Key>& enumerator : enumKey->Subkeys()) {
        for (const std::shared_ptr<Registry::Key>& device : enumerator->Subkeys()) {
            for (const std::shared_ptr<Registry::Key>& instance : device->Subkeys()) {
                DeviceNode node;
                if (ReadNode(*instance, enumerator->Name() + u"\\" + device->Name() + u"\\" + instance->Name(),
                             &node)) {
                    nodes.push_back(node);
                }
            }
        }
    }
    return nodes;
}

bool DeviceNodes::FindNode(const std::u16string& instanceId, DeviceNode* node) const
{
    std::vector<std::u16string> parts;
    if (!SplitInstanceId(instanceId, &parts)) {
        return false;
    }
    std::shared_ptr<Registry::Key> key = m_machine.registry.FindKey(std::u16string(kEnumKey) + u"\\" + instanceId);
    return key && ReadNode(*key, instanceId, node);
}

bool DeviceNodes::ReadProperty(const std::u16string& instanceId, const std::u16string& valueName, DWORD* type,
                               std::vector<BYTE>* data) const
{
    DeviceNode node;
    if (!FindNode(instanceId, &node)) {
        return false;
    }
    std::shared_ptr<Registry::Key> key = m_machine.registry.FindKey(std::u16string(kEnumKey) + u"\\" + instanceId);
    const Registry::Value* value = key->FindValue(valueName);
    if (!value) {
        return false;
    }
    *type = value->type;
    *data = value->data;
    return true;
}

bool DeviceNodes::IsPresent(const DeviceNode& node) const
{
    if (!node.hasService) {
        return false;
    }
    const ServiceRuntime* runtime = m_machine.services.Runtime(node.service);
    return runtime && runtime->state != SERVICE_STOPPED;
}

bool DeviceNodes::RemoveNode(const std::u16string& instanceId)
{
    DeviceNode node;
    if (!FindNode(instanceId, &node)) {
        return false;
    }
    std::vector<std::u16string> parts;
    SplitInstanceId(instanceId, &parts);
    const std::u16string devicePath = std::u16string(kEnumKey) + u"\\" + parts[0] + u"\\" + parts[1];
    std::shared_ptr<Registry::Key> device = m_machine.registry.FindKey(devicePath);
    device->RemoveSubkey(parts[2]);
    device->Touch(m_machine.clock.SystemTime());
    // A device key without instances is no device any more.
    if (device->Subkeys().empty()) {
        std::shared_ptr<Registry::Key> enumerator = device->Parent();
        if (enumerator && enumerator->RemoveSubkey(parts[1])) {
            enumerator->Touch(m_machine.clock.SystemTime());
        }
    }
    m_removed.push_back(node);
    return true;
}

HDEVINFO DeviceNodes::OpenSet(DeviceInfoSet set)
{
    const std::uintptr_t value = m_nextSet;
    m_nextSet += 4;
    m_sets[value] = std::move(set);
    return reinterpret_cast<HDEVINFO>(value);
}

const DeviceInfoSet* DeviceNodes::FindSet(HDEVINFO handle) const
{
    auto found = m_sets.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == m_sets.end() ? nullptr : &found->second;
}

bool DeviceNodes::CloseSet(HDEVINFO handle)
{
    return m_sets.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
}

}  // namespace winsim
