#include "system/ServiceControlConfig.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

Service::Config::Config(uint32_t type, uint32_t startType, uint32_t errorControl,
                        const LUnicodeString& binaryPathName, const LUnicodeString& loadOrderGroup, uint32_t tagId,
                        const LUnicodeStringArray& dependencies, const LUnicodeString& serviceStartName,
                        const LUnicodeString& displayName)
    : m_type(type),
      m_startType(startType),
      m_errorControl(errorControl),
      m_binaryPathName(binaryPathName),
      m_loadOrderGroup(loadOrderGroup),
      m_tagId(tagId),
      m_dependencies(dependencies),
      m_serviceStartName(serviceStartName),
      m_displayName(displayName)
{
}

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
