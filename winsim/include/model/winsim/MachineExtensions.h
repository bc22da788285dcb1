// What models added to a machine from outside winsim keep for that machine
// (the switches a test sets on them, for instance): one object per type,
// owned by the machine and gone with it.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace winsim {

class MachineExtensions {
public:
    // Keeps `object` as the machine's T, in the place of an earlier one.
    template <class T>
    T& Set(std::shared_ptr<T> object)
    {
        T& kept = *object;
        m_objects[std::type_index(typeid(T))] = std::move(object);
        return kept;
    }

    // The machine's T; null when none was set.
    template <class T>
    T* Find() const
    {
        const auto found = m_objects.find(std::type_index(typeid(T)));
        return found == m_objects.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> m_objects;
};

}  // namespace winsim
