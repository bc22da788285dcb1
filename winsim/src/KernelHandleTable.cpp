#include <winsim/KernelHandleTable.h>

namespace winsim {

KernelObject::~KernelObject() = default;

HANDLE KernelHandleTable::Insert(std::shared_ptr<KernelObject> object)
{
    std::uintptr_t value = m_next;
    m_next += 4;
    m_objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> KernelHandleTable::Find(HANDLE handle) const
{
    auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
}

bool KernelHandleTable::Close(HANDLE handle)
{
    auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_objects.end()) {
        return false;
    }
    // The object may run close logic that looks at the table: take it out first.
    std::shared_ptr<KernelObject> object = std::move(it->second);
    m_objects.erase(it);
    object.reset();
    return true;
}

void KernelHandleTable::OnReboot()
{
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    objects.swap(m_objects);
    objects.clear();
    m_next = 4;
}

}  // namespace winsim
