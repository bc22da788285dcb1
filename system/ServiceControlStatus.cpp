#include "system/ServiceControlStatus.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

Service::Status::Status(uint32_t serviceType, uint32_t currentState, uint32_t controlsAccepted,
                        uint32_t win32ExitCode, uint32_t serviceSpecificExitCode, uint32_t checkPoint,
                        uint32_t waitHint)
    : m_serviceType(serviceType),
      m_currentState(currentState),
      m_controlsAccepted(controlsAccepted),
      m_win32ExitCode(win32ExitCode),
      m_serviceSpecificExitCode(serviceSpecificExitCode),
      m_checkPoint(checkPoint),
      m_waitHint(waitHint)
{
}

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
