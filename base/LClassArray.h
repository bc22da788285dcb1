// Growable array of objects held by value (strings, smart pointers, records).
// The capacity grows to the next multiple of Step plus one Step of slack, so
// a run of Add calls reallocates only every Step elements.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

#include "base/Assert.h"

template <class T, class TArg, unsigned int Step>
class LClassArray {
    static_assert(Step > 0, "the growth step must not be zero");

public:
    LClassArray() : m_data(nullptr), m_used(0), m_capacity(0) {}

    LClassArray(const LClassArray& other) : LClassArray()
    {
        if (other.m_used == 0) {
            return;
        }
        T* data = Allocate(CapacityFor(other.m_used));
        unsigned int built = 0;
        try {
            for (; built < other.m_used; ++built) {
                new (&data[built]) T(other.m_data[built]);
            }
        } catch (...) {
            Destroy(data, 0, built);
            std::free(data);
            throw;
        }
        m_data = data;
        m_used = other.m_used;
        m_capacity = CapacityFor(other.m_used);
    }

    LClassArray(LClassArray&& other) noexcept
        : m_data(other.m_data), m_used(other.m_used), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_used = 0;
        other.m_capacity = 0;
    }

    ~LClassArray() { Clear(); }

    LClassArray& operator=(const LClassArray& other)
    {
        if (this != &other) {
            LClassArray copy(other);
            Swap(copy);
        }
        return *this;
    }

    LClassArray& operator=(LClassArray&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }

    unsigned int Length() const { return m_used; }

    // An unsigned index is never negative; the text names both bounds as
    // callers know the check.
    T& operator[](unsigned long long idx)
    {
        L_CHECK_TEXT(idx < m_used, "idx>=0&&idx<used");
        return m_data[idx];
    }
    const T& operator[](unsigned long long idx) const
    {
        L_CHECK_TEXT(idx < m_used, "idx>=0&&idx<used");
        return m_data[idx];
    }

    // Appends a copy of item and returns its index. The item is built in the
    // new array before the old one goes, so adding an element of this very
    // array is safe.
    unsigned int Add(TArg item)
    {
        L_CHECK(m_used < 0xFFFFFFFFu);
        if (m_used < m_capacity) {
            new (&m_data[m_used]) T(std::forward<TArg>(item));
            return m_used++;
        }
        const unsigned int capacity = CapacityFor(m_used + 1);
        T* data = Allocate(capacity);
        try {
            new (&data[m_used]) T(std::forward<TArg>(item));
        } catch (...) {
            std::free(data);
            throw;
        }
        try {
            Relocate(data);
        } catch (...) {
            data[m_used].~T();
            std::free(data);
            throw;
        }
        Replace(data, capacity);
        return m_used++;
    }

    // New elements are default-constructed; removed ones are destroyed.
    void Resize(unsigned int count) { ResizeWith(count, [](T* place) { new (place) T(); }); }

    // New elements are copies of fill.
    void Resize(unsigned int count, TArg fill)
    {
        ResizeWith(count, [&fill](T* place) { new (place) T(fill); });
    }

    void Clear()
    {
        Destroy(m_data, 0, m_used);
        std::free(m_data);
        m_data = nullptr;
        m_used = 0;
        m_capacity = 0;
    }

private:
    static unsigned int CapacityFor(unsigned int count)
    {
        const unsigned long long capacity = (static_cast<unsigned long long>(count) + Step - 1) / Step * Step + Step;
        L_CHECK(capacity <= 0xFFFFFFFFull);
        return static_cast<unsigned int>(capacity);
    }

    static T* Allocate(unsigned int capacity)
    {
        const unsigned long long bytes = static_cast<unsigned long long>(capacity) * sizeof(T);
        L_CHECK(bytes <= static_cast<unsigned long long>(static_cast<std::size_t>(-1)));
        T* data = static_cast<T*>(std::malloc(static_cast<std::size_t>(bytes)));
        L_CHECK(data != nullptr);
        return data;
    }

    static void Destroy(T* data, unsigned int from, unsigned int to)
    {
        for (unsigned int i = from; i < to; ++i) {
            data[i].~T();
        }
    }

    // Builds the used elements in the new array; the old ones stay intact
    // until Replace, so a failing copy leaves this array as it was.
    void Relocate(T* data)
    {
        unsigned int built = 0;
        try {
            for (; built < m_used; ++built) {
                new (&data[built]) T(std::move_if_noexcept(m_data[built]));
            }
        } catch (...) {
            Destroy(data, 0, built);
            throw;
        }
    }

    void Replace(T* data, unsigned int capacity)
    {
        Destroy(m_data, 0, m_used);
        std::free(m_data);
        m_data = data;
        m_capacity = capacity;
    }

    template <class Build>
    void ResizeWith(unsigned int count, Build build)
    {
        if (count <= m_used) {
            Destroy(m_data, count, m_used);
            m_used = count;
            return;
        }
        if (count <= m_capacity) {
            unsigned int built = m_used;
            try {
                for (; built < count; ++built) {
                    build(&m_data[built]);
                }
            } catch (...) {
                Destroy(m_data, m_used, built);
                throw;
            }
            m_used = count;
            return;
        }
        const unsigned int capacity = CapacityFor(count);
        T* data = Allocate(capacity);
        unsigned int built = m_used;
        try {
            for (; built < count; ++built) {
                build(&data[built]);
            }
            Relocate(data);
        } catch (...) {
            Destroy(data, m_used, built);
            std::free(data);
            throw;
        }
        Replace(data, capacity);
        m_used = count;
    }

    void Swap(LClassArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_used, other.m_used);
        std::swap(m_capacity, other.m_capacity);
    }

    T* m_data;
    unsigned int m_used;
    unsigned int m_capacity;
};
