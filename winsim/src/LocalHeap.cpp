#include <winsim/LocalHeap.h>

#include <cstdlib>

namespace winsim {

LocalHeap::~LocalHeap()
{
    for (void* block : m_blocks) {
        std::free(block);
    }
}

void* LocalHeap::Allocate(std::size_t bytes, bool zeroed)
{
    // A zero-byte request still gets a distinct block, as on Windows.
    std::size_t size = bytes == 0 ? 1 : bytes;
    void* block = zeroed ? std::calloc(1, size) : std::malloc(size);
    if (block) {
        m_blocks.insert(block);
    }
    return block;
}

bool LocalHeap::Free(void* block)
{
    auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
        return false;
    }
    m_blocks.erase(it);
    std::free(block);
    return true;
}

bool LocalHeap::Owns(const void* block) const
{
    return m_blocks.count(const_cast<void*>(block)) != 0;
}

}  // namespace winsim
