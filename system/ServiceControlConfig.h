// A service's configuration as the service control manager reported it.
#pragma once

#include <cstdint>

#include "system/ServiceControlService.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

class Service::Config : public LRefObject {
public:
    Config(uint32_t type, uint32_t startType, uint32_t errorControl, const LUnicodeString& binaryPathName,
           const LUnicodeString& loadOrderGroup, uint32_t tagId, const LUnicodeStringArray& dependencies,
           const LUnicodeString& serviceStartName, const LUnicodeString& displayName);

    uint32_t GetType() const { return m_type; }
    uint32_t GetStartType() const { return m_startType; }
    uint32_t GetErrorControl() const { return m_errorControl; }
    const LUnicodeString& GetBinaryPathName() const { return m_binaryPathName; }
    const LUnicodeString& GetLoadOrderGroup() const { return m_loadOrderGroup; }
    uint32_t GetTagId() const { return m_tagId; }
    // Services, and groups with their leading '+'; empty when there are none.
    const LUnicodeStringArray& GetDependencies() const { return m_dependencies; }
    const LUnicodeString& GetServiceStartName() const { return m_serviceStartName; }
    const LUnicodeString& GetDisplayName() const { return m_displayName; }

private:
    uint32_t m_type;
    uint32_t m_startType;
    uint32_t m_errorControl;
    LUnicodeString m_binaryPathName;
    LUnicodeString m_loadOrderGroup;
    uint32_t m_tagId;
    LUnicodeStringArray m_dependencies;
    LUnicodeString m_serviceStartName;
    LUnicodeString m_displayName;
};

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
