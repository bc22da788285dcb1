// The machine's device nodes and setup classes, for the setupapi functions.
// Nodes live where Windows keeps them, in the registry:
//   HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>
// with the values Class, ClassGUID ("{...}", upper case), Service and
// DeviceDesc, so a saved machine keeps them and a test may also write them
// there. Setup classes are HKLM\SYSTEM\CurrentControlSet\Control\Class\{GUID}
// with a Class value; the "LegacyDriver" class is always known.
//
// A node counts as present while its service runs. The device information
// sets the process holds and the nodes removed through the class installer
// live here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

class Machine;

struct DeviceNode {
    std::u16string instanceId;  // for example Root\LEGACY_X\0000
    GUID classGuid = {};
    std::u16string className;
    std::u16string service;  // empty when the node names none
    bool hasService = false;
};

// A device information set: the nodes it held when it was made.
struct DeviceInfoSet {
    std::vector<std::u16string> instanceIds;
};

class DeviceNodes {
public:
    // {8ECC055D-047F-11D1-A537-0000F8753ED1}
    static const GUID kLegacyDriverClass;
    static const char16_t kEnumKey[];   // HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum
    static const char16_t kClassKey[];  // HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class

    explicit DeviceNodes(Machine& machine);
    DeviceNodes(const DeviceNodes&) = delete;
    DeviceNodes& operator=(const DeviceNodes&) = delete;

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case; and back (false
    // for any other text).
    static std::u16string GuidText(const GUID& guid);
    static bool ParseGuid(const std::u16string& text, GUID* guid);
    static bool SameGuid(const GUID& a, const GUID& b);

    // Setup classes.
    void AddClass(const std::u16string& name, const GUID& guid);
    // Every class of that name (letter case aside), the built-in one first.
    std::vector<GUID> ClassGuidsByName(const std::u16string& name) const;

    // Writes a node's key. `service` empty: the node names no service.
    void AddNode(const std::u16string& instanceId, const GUID& classGuid, const std::u16string& className,
                 const std::u16string& service);
    // The node Windows makes for a started legacy driver:
    // Root\LEGACY_<NAME IN UPPER CASE>\0000 of the LegacyDriver class.
    std::u16string AddLegacyDriverNode(const std::u16string& service);
    // Every node in the registry's order; keys without a ClassGUID are not nodes.
    std::vector<DeviceNode> Nodes() const;
    bool FindNode(const std::u16string& instanceId, DeviceNode* node) const;
    // A value of the node's key as stored (type and bytes); false when
    // the node or the value is missing.
    bool ReadProperty(const std::u16string& instanceId, const std::u16string& valueName, DWORD* type,
                      std::vector<BYTE>* data) const;
    bool IsPresent(const DeviceNode& node) const;
    // Deletes the node's key (and its device key once empty) and records
    // the node. False when there is no such node.
    bool RemoveNode(const std::u16string& instanceId);
    // What the class installer removed, in order.
    const std::vector<DeviceNode>& Removed() const { return m_removed; }

    // Device information sets of the process.
    HDEVINFO OpenSet(DeviceInfoSet set);
    const DeviceInfoSet* FindSet(HDEVINFO handle) const;
    bool CloseSet(HDEVINFO handle);
    std::size_t OpenSetCount() const { return m_sets.size(); }

private:
    Machine& m_machine;
    std::vector<DeviceNode> m_removed;
    std::map<std::uintptr_t, DeviceInfoSet> m_sets;
    std::uintptr_t m_nextSet = 0x5E700000;
};

}  // namespace winsim
