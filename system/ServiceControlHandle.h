// Owner of one handle of the service control manager (of the manager itself
// or of a service): closed when the last reference goes.
#pragma once

#include <windows.h>

#include "base/LObject.h"

namespace LCommon {
namespace System {
namespace ServiceControl {

class Handle : public LRefObject {
public:
    explicit Handle(SC_HANDLE handle) : m_handle(handle) {}
    ~Handle() override;

    SC_HANDLE Get() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};

}  // namespace ServiceControl
}  // namespace System
}  // namespace LCommon
