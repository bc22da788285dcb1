// Reference-counted, copy-on-write heap block: a small header followed by the
// elements. Owners hold a plain pointer (null is the empty value) and go
// through the static operations below, which decide when a block may be
// written in place and when it must be copied first.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/Assert.h"

// Granule: capacities are multiples of it. Below Limit they are also powers
// of two, so that repeated appends reallocate only O(log n) times.
template <class T, unsigned int Granule, unsigned int Limit, int Reserved>
struct LDynamicStorage {
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved with memcpy and realloc");
    static_assert(alignof(T) <= 4, "elements follow a 12-byte header");
    static_assert(Granule > 0, "granule must not be zero");
    static_assert(Reserved == 0, "no variant other than 0 exists");

    // 1: one owner; n > 1: shared by n owners; ~0: locked, that is, one owner
    // holds a raw writable pointer into the elements.
    volatile LONG m_refscount;
    unsigned int m_capacity;
    unsigned int m_size;

    T* Elements() { return reinterpret_cast<T*>(this + 1); }
    const T* Elements() const { return reinterpret_cast<const T*>(this + 1); }
    LONG GetRefCount() const { return m_refscount; }
    bool IsLocked() const { return m_refscount == ~0; }

    // Number of elements allocated for n; 64 bits wide so that a request
    // near the 32-bit limit is refused instead of wrapping.
    static unsigned long long Capacity(unsigned int n)
    {
        if (n <= Granule) {
            return Granule;
        }
        unsigned long long r = (static_cast<unsigned long long>(n) + Granule - 1) / Granule * Granule;
        while (r < Limit && (r & (r - 1)) != 0) {
            r += Granule;
        }
        return r;
    }

    // A new unshared block of n elements; null for 0.
    static LDynamicStorage* NewStorage(unsigned int n)
    {
        if (n == 0) {
            return nullptr;
        }
        LDynamicStorage* tmp = TryCreate(n);
        L_CHECK(tmp);
        return tmp;
    }

    // A block of n elements (n > 0) that the caller owns alone, keeping the
    // first min(old size, n) elements. A sole owner's block is resized in
    // place; a shared or locked one is copied and released.
    static LDynamicStorage* CopyOnWriteInternal(LDynamicStorage* block, unsigned int n)
    {
        if (!block) {
            return NewStorage(n);
        }
        const unsigned long long capacity = Capacity(n);
        if (block->m_refscount == 1) {
            if (capacity != block->m_capacity) {
                // The fields change only once the heap has agreed, so a
                // failure leaves the block intact for its owner.
                LDynamicStorage* temp = static_cast<LDynamicStorage*>(AllocateBytes(capacity, block));
                L_CHECK(temp);
                block = temp;
                block->m_capacity = static_cast<unsigned int>(capacity);
            }
            block->m_size = n;
            return block;
        }
        LDynamicStorage* temp = TryCreate(n);
        L_CHECK(temp);
        std::memcpy(temp->Elements(), block->Elements(),
                    (block->m_size < n ? block->m_size : n) * sizeof(T));
        Release(block);
        return temp;
    }

    // Makes the block private and marks it locked; returns the block to keep.
    static LDynamicStorage* Lock(LDynamicStorage* block)
    {
        if (!block) {
            return nullptr;
        }
        L_CHECK_TEXT(block->m_refscount != ~0, "m_refscount != ~0u");
        if (block->m_refscount != 1) {
            block = CopyOnWriteInternal(block, block->m_size);
        }
        block->m_refscount = ~0;
        return block;
    }

    static void Unlock(LDynamicStorage* block)
    {
        L_CHECK_TEXT(block && block->m_refscount == ~0, "m_refscount == ~0");
        block->m_refscount = 1;
    }

    // Drops one owner; a locked block has exactly one, so it goes at once.
    static void Release(LDynamicStorage* block)
    {
        if (!block) {
            return;
        }
        if (block->m_refscount == ~0 || InterlockedDecrement(&block->m_refscount) == 0) {
            std::free(block);
        }
    }

    // Adds an owner. A locked block belongs to the owner holding the raw
    // pointer, so the new owner gets a private copy and the locked block
    // stays as it is.
    static LDynamicStorage* Share(LDynamicStorage* block)
    {
        if (!block) {
            return nullptr;
        }
        if (block->m_refscount == ~0) {
            LDynamicStorage* copy = NewStorage(block->m_size);
            if (copy) {
                std::memcpy(copy->Elements(), block->Elements(), block->m_size * sizeof(T));
            }
            return copy;
        }
        InterlockedIncrement(&block->m_refscount);
        return block;
    }

    // Makes owner share source's block, releasing the one it had.
    static void AssignShared(LDynamicStorage*& owner, LDynamicStorage* source)
    {
        if (owner != source) {
            LDynamicStorage* shared = Share(source);
            Release(owner);
            owner = shared;
        }
    }

    // Hands source's block over to owner as it is, locked or not.
    static void MoveInto(LDynamicStorage*& owner, LDynamicStorage*& source)
    {
        if (&owner != &source) {
            Release(owner);
            owner = source;
            source = nullptr;
        }
    }

private:
    // A new unshared block of n elements; null when the heap refuses.
    static LDynamicStorage* TryCreate(unsigned int n)
    {
        const unsigned long long capacity = Capacity(n);
        LDynamicStorage* block = static_cast<LDynamicStorage*>(AllocateBytes(capacity, nullptr));
        if (block) {
            block->m_refscount = 1;
            block->m_capacity = static_cast<unsigned int>(capacity);
            block->m_size = n;
        }
        return block;
    }

    // Header plus capacity elements from the C run-time heap (reallocating
    // old when given); null when the heap refuses or the size cannot be
    // expressed.
    static void* AllocateBytes(unsigned long long capacity, LDynamicStorage* old)
    {
        const unsigned long long bytes = sizeof(LDynamicStorage) + capacity * sizeof(T);
        if (capacity > 0xFFFFFFFFull || bytes > static_cast<unsigned long long>(static_cast<std::size_t>(-1))) {
            return nullptr;
        }
        return old ? std::realloc(old, static_cast<std::size_t>(bytes)) : std::malloc(static_cast<std::size_t>(bytes));
    }
};
