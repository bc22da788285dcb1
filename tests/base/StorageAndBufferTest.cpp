#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CheckFailure.h"
#include "base/LBuffer.h"

namespace {

typedef LDynamicStorage<unsigned char, 16, 256, 0> Bytes;
typedef LDynamicStorage<unsigned char, 16, 16, 0> Granular;

std::string Text(const LBuffer& buffer)
{
    return buffer.Size() ? std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()) : std::string();
}

LBuffer FromText(const char* text)
{
    return LBuffer(text, static_cast<unsigned int>(std::strlen(text)));
}

TEST(DynamicStorage, CapacityRule)
{
    const unsigned int requests[] = {1, 16, 17, 33, 100, 200, 255, 256, 257, 1000};
    const unsigned long long belowLimit[] = {16, 16, 32, 64, 128, 256, 256, 256, 272, 1008};
    const unsigned long long granular[] = {16, 16, 32, 48, 112, 208, 256, 256, 272, 1008};
    for (unsigned int i = 0; i < sizeof(requests) / sizeof(requests[0]); ++i) {
        EXPECT_EQ(belowLimit[i], Bytes::Capacity(requests[i])) << requests[i];
        EXPECT_EQ(granular[i], Granular::Capacity(requests[i])) << requests[i];
    }
    // Near the 32-bit limit the rule must not wrap round to a small block.
    EXPECT_EQ(0x100000000ull, Bytes::Capacity(0xFFFFFFFFu));
}

TEST(DynamicStorage, SoleOwnerResizesInPlaceSharedOwnerGetsACopy)
{
    Bytes* block = Bytes::NewStorage(17);
    EXPECT_EQ(32u, block->m_capacity);
    std::memset(block->Elements(), 'a', 17);
    EXPECT_EQ(block, Bytes::CopyOnWriteInternal(block, 32)) << "growth inside the capacity keeps the block";
    block = Bytes::CopyOnWriteInternal(block, 33);
    EXPECT_EQ(64u, block->m_capacity);
    EXPECT_EQ('a', block->Elements()[16]);

    Bytes* shared = Bytes::Share(block);
    EXPECT_EQ(2, block->GetRefCount());
    Bytes* own = Bytes::CopyOnWriteInternal(shared, 5);
    EXPECT_NE(block, own);
    EXPECT_EQ(1, block->GetRefCount());
    EXPECT_EQ(0, std::memcmp(own->Elements(), "aaaaa", 5));
    EXPECT_EQ(16u, own->m_capacity);
    Bytes::Release(own);
    Bytes::Release(block);
}

TEST(DynamicStorage, LockedBlockIsNeverSharedOrLockedTwice)
{
    Bytes* block = Bytes::Lock(Bytes::NewStorage(4));
    std::memcpy(block->Elements(), "abcd", 4);
    EXPECT_CHECK_FAILS(Bytes::Lock(block), "m_refscount != ~0u");
    Bytes* copy = Bytes::Share(block);
    ASSERT_NE(block, copy);
    EXPECT_EQ(-1, block->GetRefCount()) << "the locked block stays its owner's";
    block->Elements()[0] = 'z';
    EXPECT_EQ('a', copy->Elements()[0]);
    Bytes::Unlock(block);
    EXPECT_CHECK_FAILS(Bytes::Unlock(block), "m_refscount == ~0");
    Bytes::Release(copy);
    Bytes::Release(block);
}

TEST(DynamicStorage, HeapExhaustionFailsItsChecksAndKeepsTheBlock)
{
    EXPECT_CHECK_FAILS(Bytes::NewStorage(0xFFFFFFFFu), "tmp");
    Bytes* block = Bytes::NewStorage(16);
    std::memset(block->Elements(), 'k', 16);
    EXPECT_CHECK_FAILS(Bytes::CopyOnWriteInternal(block, 0xFFFFFFFFu), "temp");
    EXPECT_EQ(16u, block->m_size);
    EXPECT_EQ(16u, block->m_capacity);
    EXPECT_EQ('k', block->Elements()[15]);
    Bytes* shared = Bytes::Share(block);
    EXPECT_CHECK_FAILS(Bytes::CopyOnWriteInternal(shared, 0xFFFFFFFFu), "temp");
    EXPECT_EQ(2, block->GetRefCount());
    Bytes::Release(shared);
    Bytes::Release(block);
}

TEST(Buffer, LockGivesAPrivateWritableBlock)
{
    LBuffer original = FromText("0123456789");
    LBuffer copy(original);
    EXPECT_EQ(original.Data(), copy.Data()) << "copies share until written";
    copy.Lock()[0] = 'X';
    EXPECT_TRUE(copy.IsLocked());
    EXPECT_FALSE(original.IsLocked());
    copy.Unlock();
    EXPECT_EQ("0123456789", Text(original));
    EXPECT_EQ("X123456789", Text(copy));
    const unsigned char* sole = copy.Data();
    EXPECT_EQ(sole, copy.Lock()) << "a sole owner is locked in place";
    copy.Unlock();

    LBuffer empty;
    EXPECT_EQ(nullptr, empty.Lock());
    EXPECT_FALSE(empty.IsLocked());
    empty.Unlock();
    EXPECT_CHECK_FAILS(copy.Unlock(), "IsLocked() || !m_pDataStorage");
}

TEST(Buffer, LockedBufferRefusesEveryOtherUse)
{
    LBuffer locked = FromText("abcdef");
    locked.Lock();
    LBuffer other = FromText("xyz");
    EXPECT_CHECK_FAILS(locked.Data(), "!IsLocked()");
    EXPECT_CHECK_FAILS(locked.SetSize(3), "!IsLocked()");
    EXPECT_CHECK_FAILS(locked.Assign("q", 1), "!IsLocked()");
    EXPECT_CHECK_FAILS(locked.Insert(0, "q", 1), "!IsLocked()");
    EXPECT_CHECK_FAILS(locked.Lock(), "!IsLocked()");
    EXPECT_CHECK_FAILS(LBuffer copy(locked), "!buffer.IsLocked()");
    EXPECT_CHECK_FAILS(other.Assign(locked), "!buffer.IsLocked()");
    EXPECT_EQ("xyz", Text(other));
    locked.Unlock();
    EXPECT_EQ("abcdef", Text(locked));
}

TEST(Buffer, SetSize)
{
    LBuffer buffer = FromText("abcdefghijklmnopq");  // 17 bytes
    const unsigned char* block = buffer.Data();
    buffer.SetSize(32);
    EXPECT_EQ(block, buffer.Data());
    buffer.SetSize(4);
    EXPECT_EQ("abcd", Text(buffer));

    LBuffer shared(buffer);
    shared.SetSize(6);
    EXPECT_EQ("abcd", Text(buffer)) << "resizing a copy leaves the original alone";
    EXPECT_EQ("abcd", Text(shared).substr(0, 4));

    // Beyond 32 bits the size is refused, not cut to its low bits.
    EXPECT_CHECK_FAILS(buffer.SetSize(0x100000004ull), "size <= 0xFFFFFFFFull");
    EXPECT_EQ("abcd", Text(buffer));

    buffer.SetSize(0);
    EXPECT_EQ(0u, buffer.Size());
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(6u, shared.Size());
}

TEST(Buffer, AssignReplacesContentsEvenFromItsOwnBytes)
{
    LBuffer buffer = FromText("abcdef");
    LBuffer copy(buffer);
    buffer.Assign("xy", 2);
    EXPECT_EQ("xy", Text(buffer));
    EXPECT_EQ("abcdef", Text(copy));
    EXPECT_CHECK_FAILS(buffer.Assign(nullptr, 3), "data != nullptr");
    buffer.Assign(nullptr, 0);
    EXPECT_EQ(0u, buffer.Size());

    // A shorter text takes a new block, filled before the old one goes.
    LBuffer self = FromText("0123456789");
    self.Assign(self.Data() + 2, 8);
    EXPECT_EQ("23456789", Text(self));
}

TEST(Buffer, Insert)
{
    LBuffer buffer = FromText("ABCDEF");
    LBuffer before(buffer);
    buffer.Insert(1, "XY", 2);
    EXPECT_EQ("AXYBCDEF", Text(buffer));
    EXPECT_EQ("ABCDEF", Text(before));
    buffer.Insert(buffer.Size(), "Z", 1);
    EXPECT_EQ("AXYBCDEFZ", Text(buffer));
    buffer.Insert(3, nullptr, 0);
    EXPECT_EQ("AXYBCDEFZ", Text(buffer));
    EXPECT_CHECK_FAILS(buffer.Insert(10, "Q", 1), "index <= Size()");

    // 16 bytes fill the first block exactly, so inserting its own bytes
    // must survive the block's move.
    LBuffer own = FromText("0123456789abcdef");
    own.Insert(4, own.Data() + 2, 10);
    EXPECT_EQ("012323456789ab456789abcdef", Text(own));
    own.Append(own);
    EXPECT_EQ("012323456789ab456789abcdef012323456789ab456789abcdef", Text(own));
}

}  // namespace
