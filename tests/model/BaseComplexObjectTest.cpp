#include <gtest/gtest.h>

#include <vector>

#include "ModelTestSupport.h"

using namespace DriverManagement;
using namespace ModelTest;

namespace {

struct QueryRow {
    std::vector<unsigned int> answers;
    unsigned int expected;
    // How many members are asked before the answer is known.
    unsigned int asked;
};

void CheckQuery(Call query, unsigned int (BaseObject::*ask)(), const std::vector<QueryRow>& rows)
{
    for (const QueryRow& row : rows) {
        Scripted scripted(static_cast<unsigned int>(row.answers.size()));
        for (size_t i = 0; i < row.answers.size(); ++i) {
            scripted.members[i]->Answer(query, row.answers[i]);
        }
        BaseObject& composite = *scripted.composite;
        EXPECT_EQ(row.expected, (composite.*ask)()) << ::testing::PrintToString(row.answers);
        // Asked in order from the first member, and no further than needed.
        ASSERT_EQ(row.asked, scripted.log->Entries().size()) << ::testing::PrintToString(row.answers);
        for (unsigned int i = 0; i < row.asked; ++i) {
            EXPECT_EQ(1u, scripted.members[i]->Calls(query));
        }
    }
}

// Every member must agree: the first 0 decides.
const std::vector<QueryRow> g_every = {
    {{1}, 1, 1},          {{0}, 0, 1},       {{1, 1, 1}, 1, 3}, {{0, 1, 1}, 0, 1},
    {{1, 0, 1}, 0, 2},    {{1, 1, 0}, 0, 3}, {{0, 0, 0}, 0, 1}, {{7, 1, 2}, 1, 3},
};

// One member is enough: the first nonzero decides.
const std::vector<QueryRow> g_any = {
    {{0}, 0, 1},          {{1}, 1, 1},       {{0, 0, 0}, 0, 3}, {{1, 0, 0}, 1, 1},
    {{0, 1, 0}, 1, 2},    {{0, 0, 1}, 1, 3}, {{1, 1, 1}, 1, 1}, {{0, 7}, 1, 2},
};

TEST(BaseComplexObject, QueriesThatNeedEveryMember)
{
    CheckQuery(Call::IsActiveMeet, &BaseObject::IsActiveMeet, g_every);
    CheckQuery(Call::IsInstalledUpToDate, &BaseObject::IsInstalledUpToDate, g_every);
    CheckQuery(Call::IsExpired, &BaseObject::IsExpired, g_every);
    CheckQuery(Call::IsReferenceAttached, &BaseObject::IsReferenceAttached, g_every);
}

TEST(BaseComplexObject, QueriesThatNeedAnyMember)
{
    CheckQuery(Call::IsInstalled, &BaseObject::IsInstalled, g_any);
    CheckQuery(Call::IsThereReferenceToDetach, &BaseObject::IsThereReferenceToDetach, g_any);
}

TEST(BaseComplexObject, ReferencesAttachForwardAndDetachBackward)
{
    Scripted scripted(3);
    scripted.composite->AttachReference();
    scripted.composite->DetachReference();
    EXPECT_EQ("a.AttachReference() b.AttachReference() c.AttachReference() "
              "c.DetachReference() b.DetachReference() a.DetachReference()",
              scripted.log->Text());
}

TEST(BaseComplexObject, EmptyCompositeIsAProgrammingError)
{
    Scripted empty(0);
    BaseObject& composite = *empty.composite;
    const std::string message = "Assertion failed, m_objects.Length() != 0";
    EXPECT_EQ(message, AssertionMessage([&] { composite.IsActiveMeet(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.IsInstalled(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.IsInstalledUpToDate(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.IsExpired(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.IsReferenceAttached(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.IsThereReferenceToDetach(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.AttachReference(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.DetachReference(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.Activate(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.Deactivate(); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.Install(1); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.Remove(1); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.Uninstall(1); }));
    EXPECT_EQ(message, AssertionMessage([&] { composite.Purge(1); }));
}

TEST(BaseComplexObject, AddObjectNumbersMembersAndKeepsThemAlive)
{
    LPtrRef<Composite> composite = LMakeRef<Composite>();
    LPtrRef<ScriptedObject> first = ScriptedObject::Create("a");
    EXPECT_EQ(0u, composite->AddObject(first));
    for (unsigned int i = 1; i < 5; ++i) {
        EXPECT_EQ(i, composite->AddObject(ScriptedObject::Create("x")));
    }
    EXPECT_EQ(2u, first->GetReferenceCount());
    // The member outlives the caller's pointer and dies with the composite.
    ScriptedObject* raw = first.Get();
    first = LPtrRef<ScriptedObject>();
    EXPECT_EQ(1u, raw->GetReferenceCount());
    raw->AddRef();
    composite = LPtrRef<Composite>();
    EXPECT_EQ(1u, raw->GetReferenceCount());
    raw->Release();
}

// A composite that only forwards queries keeps the plain activation defaults
// and updates through its own Install.
class PlainComposite : public BaseComplexObject {
public:
    InstallResult Install(unsigned int) override { return InstallResult::UpdatedNeedReboot; }
    RemoveResult Remove(unsigned int) override { return RemoveResult::Removed; }
};

TEST(BaseComplexObject, OperationsKeepThePlainObjectDefaults)
{
    auto log = std::make_shared<CallLog>();
    LPtrRef<PlainComposite> composite = LMakeRef<PlainComposite>();
    LPtrRef<ScriptedObject> member = ScriptedObject::Create("a", log);
    member->Answer(Call::IsInstalled, 1);
    composite->AddObject(member);

    EXPECT_EQ(ActivateResult::AlreadyActive, composite->Activate());
    EXPECT_EQ(DeactivateResult::NotActive, composite->Deactivate());
    EXPECT_EQ(UpdateResult::UpdatedNeedReboot, composite->Update(1));
    EXPECT_EQ(UninstallResult::Removed, composite->Uninstall(1));
    EXPECT_EQ(PurgeResult::Removed, composite->Purge(1));
    // Only the installed query reached the member.
    EXPECT_EQ("a.IsInstalled()", log->Text());
}

}  // namespace
