#include <gtest/gtest.h>

#include <vector>

#include "ModelTestSupport.h"
#include "base/SystemErrorException.h"

using namespace DriverManagement;
using namespace ModelTest;

namespace {

struct FoldRow {
    std::vector<unsigned int> results;
    unsigned int expected;
};

// Scripts every member's `operation` with one row's results, runs it on the
// composite through `run`, and compares the folded value.
template <class Run>
void CheckFolds(Call operation, const std::vector<FoldRow>& rows, Run run)
{
    for (const FoldRow& row : rows) {
        Scripted scripted(static_cast<unsigned int>(row.results.size()));
        for (size_t i = 0; i < row.results.size(); ++i) {
            scripted.members[i]->Returns(operation, row.results[i]);
        }
        EXPECT_EQ(row.expected, run(*scripted.composite))
            << static_cast<int>(operation) << " over " << ::testing::PrintToString(row.results);
        // Independent: every member is visited whatever the others answered.
        EXPECT_EQ(row.results.size(), scripted.log->Entries().size());
    }
}

const std::vector<FoldRow> g_setUpFolds = {
    {{4}, 4},       {{4, 4, 4}, 4}, {{0}, 0},       {{0, 0, 0}, 0}, {{1}, 1},       {{0, 1}, 1},
    {{1, 0, 1}, 1}, {{2}, 2},       {{3}, 3},       {{0, 4}, 2},    {{4, 0}, 2},    {{0, 0, 4}, 2},
    {{0, 2}, 2},    {{2, 4}, 2},    {{4, 4, 2}, 2}, {{4, 1}, 3},    {{1, 4, 0}, 3}, {{0, 3}, 3},
    {{2, 1}, 3},    {{3, 4}, 3},    {{4, 3, 4}, 3},
};

const std::vector<FoldRow> g_takeDownFolds = {
    {{2}, 2},    {{2, 2, 2}, 2}, {{0}, 0},    {{0, 0}, 0},    {{2, 0}, 0}, {{2, 2, 0}, 0},
    {{1}, 1},    {{1, 0}, 1},    {{0, 1}, 1}, {{1, 2}, 1},    {{2, 1, 2}, 1},
};

const std::vector<FoldRow> g_uninstallFolds = {
    {{5}, 5},       {{5, 5, 5}, 5}, {{4}, 4},       {{5, 4}, 4},    {{4, 5, 4}, 4}, {{0}, 0},
    {{0, 5}, 0},    {{5, 0, 5}, 0}, {{1}, 1},       {{1, 5}, 1},    {{0, 1}, 1},    {{1, 1}, 1},
    {{2}, 2},       {{0, 4}, 2},    {{4, 0, 5}, 2}, {{0, 2}, 2},    {{2, 5}, 2},    {{3}, 3},
    {{1, 4}, 3},    {{2, 1}, 3},    {{3, 5}, 3},    {{0, 3, 4, 5}, 3},
};

TEST(BaseIndependedComplexObject, InstallAndActivateFold)
{
    CheckFolds(Call::Install, g_setUpFolds,
               [](BaseObject& composite) { return static_cast<unsigned int>(composite.Install(1)); });
    CheckFolds(Call::Activate, g_setUpFolds,
               [](BaseObject& composite) { return static_cast<unsigned int>(composite.Activate()); });
}

TEST(BaseIndependedComplexObject, RemoveAndDeactivateFold)
{
    CheckFolds(Call::Remove, g_takeDownFolds,
               [](BaseObject& composite) { return static_cast<unsigned int>(composite.Remove(1)); });
    CheckFolds(Call::Deactivate, g_takeDownFolds,
               [](BaseObject& composite) { return static_cast<unsigned int>(composite.Deactivate()); });
}

TEST(BaseIndependedComplexObject, UninstallAndPurgeFold)
{
    CheckFolds(Call::Uninstall, g_uninstallFolds,
               [](BaseObject& composite) { return static_cast<unsigned int>(composite.Uninstall(1)); });
    CheckFolds(Call::Purge, g_uninstallFolds,
               [](BaseObject& composite) { return static_cast<unsigned int>(composite.Purge(1)); });
}

TEST(BaseIndependedComplexObject, SettingUpWalksForwardTakingDownBackward)
{
    Scripted scripted(3);
    for (const LPtrRef<ScriptedObject>& member : scripted.members) {
        member->Returns(Call::Install, InstallResult::Installed).Returns(Call::Remove, RemoveResult::Removed);
        member->Returns(Call::Uninstall, UninstallResult::Removed).Returns(Call::Purge, PurgeResult::Removed);
    }
    BaseObject& composite = *scripted.composite;
    composite.Install(0);
    composite.Activate();
    EXPECT_EQ("a.Install(0) b.Install(0) c.Install(0) a.Activate() b.Activate() c.Activate()", scripted.log->Text());
    scripted.log->Clear();
    composite.Remove(0);
    composite.Deactivate();
    EXPECT_EQ("c.Remove(0) b.Remove(0) a.Remove(0) c.Deactivate() b.Deactivate() a.Deactivate()",
              scripted.log->Text());
    scripted.log->Clear();
    composite.Uninstall(1);
    composite.Purge(0);
    EXPECT_EQ("c.Uninstall(1) b.Uninstall(1) a.Uninstall(1) c.Purge(0) b.Purge(0) a.Purge(0)", scripted.log->Text());
}

TEST(BaseIndependedComplexObject, NestedCompositesWalkAndFoldThroughEachLevel)
{
    Scripted inner(2);
    auto outer = LMakeRef<Composite>();
    outer->AddObject(inner.composite);
    LPtrRef<ScriptedObject> last = ScriptedObject::Create("c", inner.log);
    outer->AddObject(last);
    for (const LPtrRef<ScriptedObject>& member : inner.members) {
        member->Returns(Call::Install, InstallResult::Installed).Returns(Call::Remove, RemoveResult::NotInstalled);
    }
    last->Returns(Call::Install, InstallResult::AlreadyUpToDate).Returns(Call::Remove, RemoveResult::RemovedNeedReboot);

    EXPECT_EQ(InstallResult::Updated, outer->Install(1));
    EXPECT_EQ(RemoveResult::RemovedNeedReboot, outer->Remove(1));
    EXPECT_EQ("a.Install(1) b.Install(1) c.Install(1) c.Remove(1) b.Remove(1) a.Remove(1)", inner.log->Text());
}

TEST(BaseIndependedComplexObject, UpdateIsRefusedWithoutTouchingMembers)
{
    Scripted scripted(2);
    EXPECT_EQ("Assertion failed, Unreachable point", AssertionMessage([&] { scripted.composite->Update(1); }));
    EXPECT_TRUE(scripted.log->Entries().empty());
}

TEST(BaseIndependedComplexObject, ExceptionFromAMemberStopsTheWalk)
{
    Scripted scripted(3);
    scripted.members[0]->Returns(Call::Install, InstallResult::Installed);
    scripted.members[1]->Throws(Call::Install, ScriptedObject::Raising(
                                                   BaseObject::UsageConflictException("void __cdecl f(void)", 7)));
    scripted.members[1]->Throws(Call::Uninstall, ScriptedObject::Raising(
                                                     LCommon::System::WindowsErrorException("g", 9, 5)));
    scripted.members[2]->Returns(Call::Uninstall, UninstallResult::Removed);

    try {
        scripted.composite->Install(1);
        ADD_FAILURE() << "Install did not throw";
    } catch (const BaseObject::UsageConflictException& raised) {
        EXPECT_EQ(7, raised.GetLine());
    }
    EXPECT_EQ("a.Install(1) b.Install(1)", scripted.log->Text());
    EXPECT_EQ(0u, scripted.members[2]->Calls(Call::Install));

    // Failures of the system layer pass through unchanged, here walking backward.
    scripted.log->Clear();
    try {
        scripted.composite->Uninstall(1);
        ADD_FAILURE() << "Uninstall did not throw";
    } catch (const LCommon::System::WindowsErrorException& raised) {
        EXPECT_EQ(5u, raised.GetWindowsError());
    }
    EXPECT_EQ("c.Uninstall(1) b.Uninstall(1)", scripted.log->Text());
    EXPECT_EQ(0u, scripted.members[0]->Calls(Call::Uninstall));
}

TEST(BaseIndependedComplexObject, ImpossibleMemberResultsStopTheWalk)
{
    // The middle member answers a value outside its enumeration; the member
    // after it in walking order must not be visited.
    const struct {
        unsigned int setUp, takeDown, uninstall;
    } rows[] = {{5, 3, 6}, {6, 4, 7}, {32, 32, 32}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& row : rows) {
        const unsigned int value = row.setUp;
        Scripted scripted(3);
        ScriptedObject& middle = *scripted.members[1];
        middle.Returns(Call::Install, row.setUp).Returns(Call::Activate, row.setUp);
        middle.Returns(Call::Remove, row.takeDown).Returns(Call::Deactivate, row.takeDown);
        middle.Returns(Call::Uninstall, row.uninstall).Returns(Call::Purge, row.uninstall);
        for (const LPtrRef<ScriptedObject>& member : scripted.members) {
            if (member.Get() != &middle) {
                for (Call operation : {Call::Install, Call::Activate, Call::Remove, Call::Deactivate,
                                       Call::Uninstall, Call::Purge}) {
                    member->Returns(operation, 0);
                }
            }
        }
        BaseObject& composite = *scripted.composite;
        const std::string unreachable = "Assertion failed, Unreachable point";
        EXPECT_EQ(unreachable, AssertionMessage([&] { composite.Install(1); })) << value;
        EXPECT_EQ(unreachable, AssertionMessage([&] { composite.Activate(); })) << value;
        EXPECT_EQ(0u, scripted.members[2]->Calls(Call::Install));
        EXPECT_EQ(0u, scripted.members[2]->Calls(Call::Activate));
        EXPECT_EQ(unreachable, AssertionMessage([&] { composite.Remove(1); })) << value;
        EXPECT_EQ(unreachable, AssertionMessage([&] { composite.Deactivate(); })) << value;
        EXPECT_EQ(unreachable, AssertionMessage([&] { composite.Uninstall(1); })) << value;
        EXPECT_EQ(unreachable, AssertionMessage([&] { composite.Purge(1); })) << value;
        EXPECT_EQ(0u, scripted.members[0]->Calls(Call::Remove));
        EXPECT_EQ(0u, scripted.members[0]->Calls(Call::Deactivate));
        EXPECT_EQ(0u, scripted.members[0]->Calls(Call::Uninstall));
        EXPECT_EQ(0u, scripted.members[0]->Calls(Call::Purge));
    }
}

}  // namespace
