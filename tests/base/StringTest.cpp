#include <gtest/gtest.h>

#include <string>

#include "CheckFailure.h"
#include "base/LString.h"
#include "base/LUnicodeString.h"
#include "support/UnicodeText.h"

namespace {

using TestSupport::Text;

TEST(UnicodeString, EmptyForms)
{
    const LUnicodeString fromNull(static_cast<const char16_t*>(nullptr));
    const LUnicodeString fromEmpty(u"");
    const LUnicodeString fromCount(u"abc", 0);
    for (const LUnicodeString* empty : {&fromNull, &fromEmpty, &fromCount}) {
        EXPECT_EQ(0u, empty->Length());
        EXPECT_EQ(nullptr, empty->Data());
        EXPECT_TRUE(*empty == LUnicodeString());
    }
    // A string cut down to its terminator is empty as well.
    LUnicodeString cut(u"abc");
    cut.Remove(0, 3);
    EXPECT_EQ(0u, cut.Length());
    EXPECT_TRUE(cut == fromNull);
    EXPECT_TRUE(cut.EqualsNoCase(fromNull));

    const LUnicodeString counted(u"abcdef", 3);
    EXPECT_EQ(u"abc", Text(counted));
    EXPECT_EQ(0, counted.Data()[3]) << "always terminated";
}

TEST(UnicodeString, RemoveAndMid)
{
    const LUnicodeString source(u"abcdef");
    LUnicodeString text = source;
    text.Remove(2, 100);
    EXPECT_EQ(u"ab", Text(text));
    text = source;
    text.Remove(1, 2);
    EXPECT_EQ(u"adef", Text(text));
    EXPECT_EQ(0, text.Data()[4]);
    text = source;
    text.Remove(6, 1);
    EXPECT_EQ(u"abcdef", Text(text));
    text.Remove(5);
    EXPECT_EQ(u"abcde", Text(text));
    text.Remove(1, 0xFFFFFFFFu);
    EXPECT_EQ(u"a", Text(text)) << "a count that overflows the index still cuts";
    EXPECT_EQ(u"abcdef", Text(source)) << "removal never reaches a copy";

    EXPECT_EQ(u"ef", Text(source.Mid(4, 10)));
    EXPECT_EQ(0u, source.Mid(6, 1).Length());
    EXPECT_EQ(u"bcd", Text(source.Mid(1, 3)));
    EXPECT_EQ(u"cdef", Text(source.Mid(2)));
}

TEST(UnicodeString, FindUsesTheXorOnlyAsAFilter)
{
    const LUnicodeString text(u"abcdcd");
    EXPECT_EQ(2u, text.Find(u"cd"));
    EXPECT_EQ(3u, text.Find(u"dc"));
    EXPECT_EQ(LUnicodeString::NotFound, text.Find(u"x"));
    EXPECT_EQ(LUnicodeString::NotFound, LUnicodeString(u"xba").Find(u"ab")) << "ba has the XOR of ab";
    EXPECT_EQ(LUnicodeString::NotFound, text.Find(u"abcdcdx"));
    EXPECT_EQ(4u, text.Find(u"cd", 3));
    EXPECT_EQ(LUnicodeString::NotFound, text.Find(u"cd", 5));
    EXPECT_EQ(5u, text.Find(u"d", 5));

    const LUnicodeString path(u"C:\\Windows\\System32\\DRIVERS");
    EXPECT_EQ(LUnicodeString::NotFound, path.Find(u"system32"));
    EXPECT_EQ(11u, path.Find(u"system32", LUnicodeString::NotFound, false));
    EXPECT_EQ(20u, path.Find(u"Drivers", 0, false));
}

TEST(UnicodeString, ComparisonFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(LUnicodeString(u"Service") == LUnicodeString(u"Service"));
    EXPECT_FALSE(LUnicodeString(u"Service") == LUnicodeString(u"service"));
    EXPECT_FALSE(LUnicodeString(u"Service") == LUnicodeString(u"Services"));
    EXPECT_TRUE(LUnicodeString(u"SeRvIcE").EqualsNoCase(u"sErViCe"));
    EXPECT_FALSE(LUnicodeString(u"\u00C4").EqualsNoCase(u"\u00E4"));
    EXPECT_FALSE(LUnicodeString(u"[").EqualsNoCase(u"{")) << "only A-Z fold";
    EXPECT_FALSE(LUnicodeString(u"ab").EqualsNoCase(u"abc"));
}

TEST(UnicodeString, IndexReachesTheTerminatorAndWritesPrivately)
{
    LUnicodeString text(u"abcdef");
    const LUnicodeString copy = text;
    EXPECT_EQ(0, text[6u]);
    EXPECT_EQ(0, text[6]);
    EXPECT_CHECK_FAILS(text[7u], "( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");
    EXPECT_CHECK_FAILS(text[7], "index >= 0 && ( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");
    EXPECT_CHECK_FAILS(text[-1], "index >= 0 && ( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");
    EXPECT_CHECK_FAILS(text[0xFFFFFFFFu], "( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");
    EXPECT_CHECK_FAILS(LUnicodeString()[0u], "( index + 1 ) * sizeof( wchar_t ) <= m_buffer.Size()");

    text[0u] = u'X';
    text[5] = u'Y';
    EXPECT_EQ(u"XbcdeY", Text(text));
    EXPECT_EQ(u"abcdef", Text(copy));
}

TEST(UnicodeString, Append)
{
    LUnicodeString text;
    text.Append(u'a');
    text.Append(LUnicodeString(u"bc"));
    text.Append(LUnicodeString());
    EXPECT_EQ(u"abc", Text(text));
    const LUnicodeString copy = text;
    text.Append(text);
    EXPECT_EQ(u"abcabc", Text(text));
    EXPECT_EQ(0, text.Data()[6]);
    EXPECT_EQ(u"abc", Text(copy));
    // Past one block, so the appended text must survive the move.
    for (int i = 0; i < 5; ++i) {
        text.Append(text);
    }
    EXPECT_EQ(192u, text.Length());
    EXPECT_EQ(u"abcabc", Text(text.Mid(186)));
}

TEST(AnsiString, CopiesShareAndWritesNeedAPrivateBlock)
{
    LString text("driver");
    text.str()[0] = 'D';
    EXPECT_STREQ("Driver", text.Data());

    LString copy = text;
    EXPECT_EQ(text.Data(), copy.Data());
    EXPECT_CHECK_FAILS(copy.str(), "string->GetRefCount()==1||string->GetRefCount()==-1");
    copy[1] = 'R';
    EXPECT_STREQ("DRiver", copy.Data());
    EXPECT_STREQ("Driver", text.Data());

    EXPECT_CHECK_FAILS(copy[6], "index>=0&&index<Length()");
    EXPECT_CHECK_FAILS(copy[-1], "index>=0&&index<Length()");
    EXPECT_EQ(nullptr, LString("").Data());
    EXPECT_STREQ("dri", LString("driver", 3).Data());
}

}  // namespace
