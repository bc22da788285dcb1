#include "base/LBuffer.h"

#include <cstdint>
#include <cstring>

LBuffer::LBuffer() : m_pDataStorage(nullptr) {}

LBuffer::LBuffer(const void* data, unsigned int size) : m_pDataStorage(nullptr)
{
    Assign(data, size);
}

LBuffer::LBuffer(const LBuffer& buffer) : m_pDataStorage(nullptr)
{
    Assign(buffer);
}

LBuffer::LBuffer(LBuffer&& buffer) noexcept : m_pDataStorage(nullptr)
{
    Storage::MoveInto(m_pDataStorage, buffer.m_pDataStorage);
}

LBuffer::~LBuffer()
{
    Storage::Release(m_pDataStorage);
}

LBuffer& LBuffer::operator=(const LBuffer& buffer)
{
    Assign(buffer);
    return *this;
}

LBuffer& LBuffer::operator=(LBuffer&& buffer) noexcept
{
    Storage::MoveInto(m_pDataStorage, buffer.m_pDataStorage);
    return *this;
}

void LBuffer::Assign(const LBuffer& buffer)
{
    L_CHECK(!buffer.IsLocked());
    Storage::AssignShared(m_pDataStorage, buffer.m_pDataStorage);
}

void LBuffer::Assign(const void* data, unsigned int size)
{
    L_CHECK(!IsLocked());
    if (size == 0) {
        Storage::Release(m_pDataStorage);
        m_pDataStorage = nullptr;
        return;
    }
    L_CHECK(data != nullptr);
    Storage* block = m_pDataStorage;
    if (block && block->m_refscount == 1 && block->m_size <= size && size <= block->m_capacity) {
        // The source may lie inside this very block.
        std::memmove(block->Elements(), data, size);
        block->m_size = size;
        return;
    }
    // The new block is filled before the old one is released, since the
    // source may be the old block's own bytes.
    Storage* fresh = Storage::NewStorage(size);
    std::memcpy(fresh->Elements(), data, size);
    Storage::Release(block);
    m_pDataStorage = fresh;
}

void LBuffer::SetSize(unsigned long long size)
{
    L_CHECK(!IsLocked());
    // A larger size cannot be held; cutting it to its low 32 bits would
    // silently hand back a much smaller buffer.
    L_CHECK(size <= 0xFFFFFFFFull);
    const unsigned int n = static_cast<unsigned int>(size);
    Storage* block = m_pDataStorage;
    if (!block) {
        m_pDataStorage = Storage::NewStorage(n);
    } else if (block->m_refscount == 1 && block->m_size <= n && n <= block->m_capacity) {
        block->m_size = n;
    } else if (n != 0) {
        m_pDataStorage = Storage::CopyOnWriteInternal(block, n);
    } else {
        Storage::Release(block);
        m_pDataStorage = nullptr;
    }
}

unsigned int LBuffer::Size() const
{
    return m_pDataStorage ? m_pDataStorage->m_size : 0;
}

bool LBuffer::IsLocked() const
{
    return m_pDataStorage && m_pDataStorage->IsLocked();
}

const unsigned char* LBuffer::Data() const
{
    if (!m_pDataStorage) {
        return nullptr;
    }
    L_CHECK(!IsLocked());
    return m_pDataStorage->Elements();
}

unsigned char* LBuffer::Lock()
{
    L_CHECK(!IsLocked());
    if (!m_pDataStorage) {
        return nullptr;
    }
    m_pDataStorage = Storage::Lock(m_pDataStorage);
    return m_pDataStorage->Elements();
}

void LBuffer::Unlock()
{
    if (!m_pDataStorage) {
        return;
    }
    L_CHECK(IsLocked() || !m_pDataStorage);
    Storage::Unlock(m_pDataStorage);
}

void LBuffer::Insert(unsigned int index, const void* data, unsigned int count)
{
    L_CHECK(!IsLocked());
    L_CHECK(index <= Size());
    if (count == 0) {
        return;
    }
    L_CHECK(data != nullptr);
    const unsigned int oldSize = Size();
    L_CHECK(count <= 0xFFFFFFFFu - oldSize);

    // Bytes taken from this buffer itself are copied aside first: growing
    // may move or free the block they live in.
    LBuffer aside;
    if (m_pDataStorage) {
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(m_pDataStorage->Elements());
        const std::uintptr_t source = reinterpret_cast<std::uintptr_t>(data);
        if (source >= begin && source < begin + m_pDataStorage->m_capacity) {
            aside.Assign(data, count);
            data = aside.Data();
        }
    }

    SetSize(static_cast<unsigned long long>(oldSize) + count);
    unsigned char* bytes = m_pDataStorage->Elements();
    std::memmove(bytes + index + count, bytes + index, oldSize - index);
    std::memcpy(bytes + index, data, count);
}

void LBuffer::Append(const void* data, unsigned int count)
{
    Insert(Size(), data, count);
}

void LBuffer::Append(const LBuffer& buffer)
{
    Insert(Size(), buffer.Data(), buffer.Size());
}
