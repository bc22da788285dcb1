// Owner of one kernel handle: closes it when the last reference goes.
#pragma once

#include <windows.h>

#include "base/LObject.h"

namespace LCommon {
namespace System {

class Handle : public LRefObject {
public:
    explicit Handle(HANDLE handle);
    ~Handle() override;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace System
}  // namespace LCommon
