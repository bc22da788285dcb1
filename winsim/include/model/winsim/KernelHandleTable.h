// The process's kernel handles: files, mappings, devices, searches (and,
// later, processes). A handle value names one reference to an object;
// closing it drops that reference.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <winsim/types.h>

namespace winsim {

// Base of everything a handle can refer to.
class KernelObject {
public:
    virtual ~KernelObject();
};

class KernelHandleTable {
public:
    // A new handle for the object (multiples of 4, never reused within a
    // boot, so a stale handle stays invalid).
    HANDLE Insert(std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> Find(HANDLE handle) const;
    template <class T>
    std::shared_ptr<T> FindAs(HANDLE handle) const
    {
        return std::dynamic_pointer_cast<T>(Find(handle));
    }
    // False when the handle is not open.
    bool Close(HANDLE handle);
    std::size_t Count() const { return m_objects.size(); }

    // The process ends with the boot: every handle closes.
    void OnReboot();

private:
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> m_objects;
    std::uintptr_t m_next = 4;
};

}  // namespace winsim
