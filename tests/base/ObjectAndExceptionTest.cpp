#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Assert.h"
#include "base/LMessageException.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/SystemErrorException.h"

namespace {

struct Counted : LRefObject {
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }
    int* m_destroyed;
};

TEST(RefObject, PointersShareOneObjectAndDestroyItOnce)
{
    int destroyed = 0;
    {
        Counted* raw = new Counted(&destroyed);
        EXPECT_EQ(1u, raw->GetReferenceCount());
        LPtrRef<Counted> first(raw);
        EXPECT_EQ(1u, raw->GetReferenceCount()) << "the creation reference is adopted";
        {
            LPtrRef<Counted> second(first);
            LPtrRef<Counted> third;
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
const LBaseException* g_seenInside = nullptr;

void Innermost()
{
    throw LMessageException(nullptr, "void Innermost(void)", 10, "inner");
}
void Middle()
{
    try {
        Innermost();
    } catch (LBaseException& passing) {
        g_seenInside = &passing;
        AddTrace(passing, "void Middle(void)", 20);
        throw;
    }
}
void Outer()
{
    try {
        Middle();
    } catch (LBaseException& passing) {
        AddTrace(passing, "void Outer(void)", 30);
        throw;
    }
}
void Outermost()
{
    try {
        Outer();
    } catch (LBaseException& passing) {
        AddTrace(passing, "void Outermost(void)", 40);
        throw;
    }
}

TEST(Exceptions, TraceRecordsThePathInnermostFirstOnTheSameObject)
{
    try {
        Outermost();
        FAIL() << "nothing was thrown";
    } catch (const LMessageException& caught) {
        EXPECT_EQ(g_seenInside, &caught);
        EXPECT_STREQ("inner", caught.GetMessage());
        const LTraceEntry* entry = caught.GetFirstTrace();
        ASSERT_NE(nullptr, entry);
        EXPECT_STREQ("void Middle(void)", entry->signature);
        EXPECT_EQ(20, entry->line);
        entry = entry->next;
        ASSERT_NE(nullptr, entry);
        EXPECT_STREQ("void Outer(void)", entry->signature);
        entry = entry->next;
        ASSERT_NE(nullptr, entry);
        EXPECT_STREQ("void Outermost(void)", entry->signature);
        EXPECT_EQ(40, entry->line);
        EXPECT_EQ(entry, caught.GetLastTrace());
        EXPECT_EQ(nullptr, entry->next);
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

TEST(Exceptions, FailedCheckReportsItsFunctionLineAndCondition)
{
    int line = 0;
    try {
        const int zero = 0;
        line = __LINE__ + 1;
        L_CHECK(zero == 1);
        FAIL() << "the check passed";
    } catch (const LMessageException& failure) {
        EXPECT_STREQ("Assertion failed, zero == 1", failure.GetMessage());
        EXPECT_EQ(line, failure.GetLine());
        EXPECT_NE(nullptr, std::strstr(failure.GetSignature(), "FailedCheckReportsItsFunctionLineAndCondition"));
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
        throw LMessageException(nullptr, "void Source(void)", 11, "original cause");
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
        const LMessageException* cause = dynamic_cast<const LMessageException*>(holder->GetCause());
        ASSERT_NE(nullptr, cause) << "the cause keeps its own class";
        EXPECT_STREQ("original cause", cause->GetMessage());
        EXPECT_EQ(11, cause->GetLine());
    }
}

}  // namespace
