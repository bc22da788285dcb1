#include "system/ServiceControlHandle.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

Handle::~Handle()
{
    if (m_handle) {
        CloseServiceHandle(m_handle);
    }
}

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
