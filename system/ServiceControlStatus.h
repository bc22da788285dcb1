// A service's status as the service control manager reported it: the seven
// fields of SERVICE_STATUS in their order.
#pragma once

#include <cstdint>

#include "system/ServiceControlService.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

class Service::Status : public LRefObject {
public:
    Status(uint32_t serviceType, uint32_t currentState, uint32_t controlsAccepted, uint32_t win32ExitCode,
           uint32_t serviceSpecificExitCode, uint32_t checkPoint, uint32_t waitHint);

    // SERVICE_STOPPED (1) ... SERVICE_PAUSED (7).
    enum State : uint32_t {
        Stopped = 1,
        StartPending = 2,
        StopPending = 3,
        Running = 4,
        ContinuePending = 5,
        PausePending = 6,
        Paused = 7,
    };

    uint32_t GetServiceType() const { return m_serviceType; }
    uint32_t GetCurrentState() const { return m_currentState; }
    uint32_t GetControlsAccepted() const { return m_controlsAccepted; }
    uint32_t GetWin32ExitCode() const { return m_win32ExitCode; }
    uint32_t GetServiceSpecificExitCode() const { return m_serviceSpecificExitCode; }
    uint32_t GetCheckPoint() const { return m_checkPoint; }
    uint32_t GetWaitHint() const { return m_waitHint; }

private:
    uint32_t m_serviceType;
    uint32_t m_currentState;
    uint32_t m_controlsAccepted;
    uint32_t m_win32ExitCode;
    uint32_t m_serviceSpecificExitCode;
    uint32_t m_checkPoint;
    uint32_t m_waitHint;
};

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
