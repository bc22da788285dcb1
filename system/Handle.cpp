#include "system/Handle.h"

namespace LCommon {
namespace System {

Handle::Handle(HANDLE handle) : m_handle(handle) {}

Handle::~Handle()
{
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

}  // namespace System
}  // namespace LCommon
