#include <gtest/gtest.h>

#include <string>

#include "CheckFailure.h"
#include "CountedObject.h"
#include "base/LBuffer.h"
#include "base/LClassArray.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeStringArray.h"

namespace {

typedef LPtrRef<CountedObject> CountedRef;

// Elements move only when the array reallocates, so the address of the
// first element shows where the capacity ends.
template <unsigned int Step>
unsigned int CapacityAfterResize(unsigned int count)
{
    LClassArray<int, int, Step> array;
    array.Resize(count);
    const int* first = &array[0];
    while (&array[0] == first) {
        array.Add(0);
    }
    return array.Length() - 1;
}

TEST(ClassArray, GrowthStep)
{
    EXPECT_EQ(32u, CapacityAfterResize<16>(1));
    EXPECT_EQ(32u, CapacityAfterResize<16>(16));
    EXPECT_EQ(48u, CapacityAfterResize<16>(17));
    EXPECT_EQ(4u, CapacityAfterResize<2>(1));
    EXPECT_EQ(6u, CapacityAfterResize<2>(3));
}

TEST(ClassArray, IndexCheck)
{
    LClassArray<int, int, 2> array;
    EXPECT_CHECK_FAILS(array[0], "idx>=0&&idx<used");
    EXPECT_EQ(0u, array.Add(7));
    EXPECT_EQ(1u, array.Add(8));
    EXPECT_EQ(8, array[1]);
    EXPECT_CHECK_FAILS(array[2], "idx>=0&&idx<used");
    EXPECT_CHECK_FAILS(array[-1], "idx>=0&&idx<used");
    EXPECT_CHECK_FAILS(array[0x100000000ull], "idx>=0&&idx<used");
}

TEST(ClassArray, ElementsLiveExactlyAsLongAsTheirSlots)
{
    int destroyed = 0;
    {
        LClassArray<CountedRef, CountedRef, 2> array;
        CountedRef kept(new CountedObject(&destroyed));
        array.Add(kept);
        array.Add(CountedRef(new CountedObject(&destroyed)));
        for (int i = 0; i < 10; ++i) {
            array.Add(array[0]);  // an element of the array itself, across reallocations
        }
        EXPECT_EQ(12u, kept->GetReferenceCount());
        array.Resize(1);
        EXPECT_EQ(1, destroyed) << "the dropped element died";
        EXPECT_EQ(2u, kept->GetReferenceCount());
        array.Resize(20, kept);
        EXPECT_EQ(21u, kept->GetReferenceCount());
        array.Resize(22);
        EXPECT_TRUE(array[21].IsNull());

        LClassArray<CountedRef, CountedRef, 2> copy(array);
        EXPECT_EQ(41u, kept->GetReferenceCount());
        copy = copy;
        copy.Clear();
        EXPECT_EQ(0u, copy.Length());
        EXPECT_EQ(21u, kept->GetReferenceCount());
    }
    EXPECT_EQ(2, destroyed);
}

TEST(ClassArray, AddOfAnOwnElementByReference)
{
    LClassArray<std::string, const std::string&, 2> array;
    array.Add(std::string(40, 'x'));
    for (int i = 0; i < 8; ++i) {
        array.Add(array[array.Length() - 1]);
    }
    EXPECT_EQ(9u, array.Length());
    EXPECT_EQ(std::string(40, 'x'), array[8]);
}

TEST(ClassArray, FailedCopyLeavesNothingBehind)
{
    LClassArray<LBuffer, LBuffer, 16> array;
    array.Add(LBuffer("ab", 2));
    array.Add(LBuffer("cd", 2));
    array[1].Lock();
    EXPECT_CHECK_FAILS((LClassArray<LBuffer, LBuffer, 16>(array)), "!buffer.IsLocked()");
    array[1].Unlock();
    LClassArray<LBuffer, LBuffer, 16> copy(array);
    EXPECT_EQ(2u, copy.Length());
    EXPECT_EQ('c', copy[1].Data()[0]);
}

std::u16string SerialUnits(const LBuffer& serial)
{
    return std::u16string(reinterpret_cast<const char16_t*>(serial.Data()), serial.Size() / 2);
}

TEST(UnicodeStringArray, MultiStringForm)
{
    LUnicodeStringArray list;
    list.Add(u"a");
    list.Add(u"");
    list.Add(u"bc");
    const LBuffer serial = list.Serialize();
    EXPECT_EQ(std::u16string(u"a\0bc\0\0", 6), SerialUnits(serial));

    LUnicodeStringArray back;
    back.Add(u"stale");
    back.Deserialize(reinterpret_cast<const char16_t*>(serial.Data()));
    ASSERT_EQ(2u, back.Length());
    EXPECT_TRUE(back[0] == LUnicodeString(u"a"));
    EXPECT_TRUE(back[1] == LUnicodeString(u"bc"));

    EXPECT_EQ(std::u16string(u"\0\0", 2), SerialUnits(LUnicodeStringArray().Serialize()));
    LUnicodeStringArray onlyEmpty;
    onlyEmpty.Add(u"");
    EXPECT_EQ(std::u16string(u"\0\0", 2), SerialUnits(onlyEmpty.Serialize()));
}

TEST(UnicodeStringArray, DeserializeEdges)
{
    LUnicodeStringArray list;
    list.Add(u"x");
    list.Deserialize(u"\0\0");
    EXPECT_EQ(0u, list.Length());

    list.Deserialize(u"\0Tcpip\0Afd\0\0");
    ASSERT_EQ(2u, list.Length()) << "a leading empty string does not end the list";
    EXPECT_TRUE(list[0] == LUnicodeString(u"Tcpip"));
    EXPECT_TRUE(list[1] == LUnicodeString(u"Afd"));

    EXPECT_CHECK_FAILS(list.Deserialize(nullptr), "serial != 0");
    EXPECT_EQ(2u, list.Length());

    // From one of the list's own strings, which the old list owned.
    LUnicodeStringArray own;
    own.Add(LUnicodeString(u"solo\0\0", 6));
    own.Deserialize(own[0].Data());
    ASSERT_EQ(1u, own.Length());
    EXPECT_TRUE(own[0] == LUnicodeString(u"solo"));
}

}  // namespace
