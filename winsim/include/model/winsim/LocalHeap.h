// The process's local heap (LocalAlloc/LocalFree). Blocks are tracked so that
// a wrong or repeated free fails as on Windows instead of corrupting memory,
// and so that tests can see leaks.
#pragma once

#include <cstddef>
#include <set>

namespace winsim {

class LocalHeap {
public:
    LocalHeap() = default;
    ~LocalHeap();
    LocalHeap(const LocalHeap&) = delete;
    LocalHeap& operator=(const LocalHeap&) = delete;

    // Null when memory runs out.
    void* Allocate(std::size_t bytes, bool zeroed);
    // False when the pointer is not a live block of this heap.
    bool Free(void* block);
    bool Owns(const void* block) const;
    std::size_t LiveBlockCount() const { return m_blocks.size(); }

private:
    std::set<void*> m_blocks;
};

}  // namespace winsim
