#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CountedObject.h"
#include "base/Assert.h"
#include "base/LMessageException.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeStringException.h"
#include "base/SystemErrorException.h"

namespace {

TEST(RefObject, PointersShareOneObjectAndDestroyItOnce)
{
    int destroyed = 0;
    {
        CountedObject* raw = new CountedObject(&destroyed);
        EXPECT_EQ(1u, raw->GetReferenceCount());
        LPtrRef<CountedObject> first(raw);
        EXPECT_EQ(1u, raw->GetReferenceCount()) << "the creation reference is adopted";
        {
            LPtrRef<CountedObject> second(first);
            LPtrRef<CountedObject> third;
            third = second;
            EXPECT_EQ(3u, raw->GetReferenceCount());
            third = third;
            EXPECT_EQ(3u, raw->GetReferenceCount());
        }
        EXPECT_EQ(0, destroyed);
        EXPECT_EQ(1u, raw->GetReferenceCount());
    }
    EXPECT_EQ(1, destroyed);
}

// Each level records itself and rethrows the very same object.
std::vector<const LBaseException*> g_passing;

void Innermost()
{
    throw LMessageException(nullptr, "void Innermost(void)", 10, "inner");
}

template <void (*Inner)(), int Line>
void PassThrough()
{
    try {
        Inner();
    } catch (LBaseException& passing) {
        g_passing.push_back(&passing);
        AddTrace(passing, L_FUNCSIG, Line);
        throw;
    }
}

TEST(Exceptions, TraceRecordsThePathInnermostFirstOnTheSameObject)
{
    g_passing.clear();
    try {
        PassThrough<PassThrough<PassThrough<Innermost, 20>, 30>, 40>();
        FAIL() << "nothing was thrown";
    } catch (const LMessageException& caught) {
        EXPECT_STREQ("inner", caught.GetMessage());
        ASSERT_EQ(3u, g_passing.size());
        int expectedLine = 20;
        const LTraceEntry* entry = caught.GetFirstTrace();
        for (const LBaseException* passed : g_passing) {
            EXPECT_EQ(passed, &caught) << "rethrown, not copied";
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ(expectedLine, entry->line);
            EXPECT_NE(nullptr, std::strstr(entry->signature, "PassThrough"));
            expectedLine += 10;
            if (entry->next == nullptr) {
                EXPECT_EQ(entry, caught.GetLastTrace());
            }
            entry = entry->next;
        }
        EXPECT_EQ(nullptr, entry);
    }
}

TEST(Exceptions, AssertionTextIsCutTo236CharactersOfTheCondition)
{
    const std::string longCondition(300, 'x');
    try {
        RaiseAssertion("void f(void)", 7, longCondition.c_str());
        FAIL() << "RaiseAssertion returned";
    } catch (const LMessageException& failure) {
        EXPECT_EQ(18u + 236u, std::strlen(failure.GetMessage()));
        EXPECT_EQ("Assertion failed, " + std::string(236, 'x'), failure.GetMessage());
        EXPECT_STREQ("void f(void)", failure.GetSignature());
        EXPECT_EQ(7, failure.GetLine());
        EXPECT_EQ(nullptr, failure.GetCause());
    }
}

TEST(Exceptions, WindowsErrorStatuses)
{
    using LCommon::System::WindowsErrorException;
    const WindowsErrorException denied("void f(void)", 1, 5);
    EXPECT_EQ(5u, denied.GetWindowsError());
    EXPECT_EQ(0xC0000001u, denied.GetSystemStatus());
    const WindowsErrorException none("void f(void)", 1, 0);
    EXPECT_EQ(0u, none.GetWindowsError());
    EXPECT_EQ(0u, none.GetSystemStatus());
    // Through the base class, as a handler of any system error sees it.
    const LCommon::System::SystemErrorException& general = denied;
    EXPECT_EQ(0xC0000001u, general.GetSystemStatus());
}

LCommon::System::WindowsErrorException Convert()
{
    try {
        throw LUnicodeStringException(nullptr, "void Source(void)", 11, LUnicodeString(u"original cause"));
    } catch (const LBaseException& caught) {
        return LCommon::System::WindowsErrorException(&caught, "void Convert(void)", 12, 2);
    }
}

TEST(Exceptions, CauseOutlivesTheHandlerThatRecordedIt)
{
    LCommon::System::WindowsErrorException converted = Convert();
    const LCommon::System::WindowsErrorException copy(converted);
    for (const LBaseException* holder : {static_cast<const LBaseException*>(&converted),
                                         static_cast<const LBaseException*>(&copy)}) {
        const LUnicodeStringException* cause = dynamic_cast<const LUnicodeStringException*>(holder->GetCause());
        ASSERT_NE(nullptr, cause) << "the cause keeps its own class";
        EXPECT_TRUE(cause->GetMessage() == LUnicodeString(u"original cause"));
        EXPECT_EQ(11, cause->GetLine());
    }
}

}  // namespace
