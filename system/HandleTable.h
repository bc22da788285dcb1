// The handle table singleton of the library (empty in this system, but its
// lifetime is part of start-up and shut-down).
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LSingleton.h"

namespace LCommon {
namespace System {
class CriticalSection;
}

namespace Gui {

class HandleTable : public LObject, public LSingleton<HandleTable> {
private:
    friend class LSingleton<HandleTable>;
    HandleTable();
    ~HandleTable() override;

    struct Entry {
        void* handle;
    };

    LPtrRef<System::CriticalSection> m_lock;
    // No handle is ever entered in this system: the table stays empty.
    Entry* m_entries;
};

}  // namespace Gui
}  // namespace LCommon
