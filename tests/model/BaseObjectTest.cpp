#include <gtest/gtest.h>

#include <typeinfo>

#include "ModelTestSupport.h"

using namespace DriverManagement;
using namespace ModelTest;

namespace {

TEST(BaseObject, UnscriptedOperationsBehaveAsAPlainObject)
{
    LPtrRef<ScriptedObject> object = ScriptedObject::Create("a");
    object->Answer(Call::IsInstalled, 1);
    EXPECT_EQ(1u, object->IsActiveMeet());
    EXPECT_EQ(ActivateResult::AlreadyActive, object->Activate());
    EXPECT_EQ(DeactivateResult::NotActive, object->Deactivate());
    EXPECT_EQ(1u, object->IsExpired());
    EXPECT_EQ(1u, object->IsReferenceAttached());
    EXPECT_EQ(0u, object->IsThereReferenceToDetach());

    // Up to date simply follows installed.
    EXPECT_EQ(1u, object->IsInstalledUpToDate());
    object->Answer(Call::IsInstalled, 0);
    EXPECT_EQ(0u, object->IsInstalledUpToDate());
    EXPECT_EQ(2u, object->Calls(Call::IsInstalled));
}

TEST(BaseObject, UpdateOfAnObjectNotInstalledNeverInstalls)
{
    LPtrRef<ScriptedObject> object = ScriptedObject::Create("a");
    object->Answer(Call::IsInstalled, 0).Returns(Call::Install, InstallResult::Installed);
    EXPECT_EQ(UpdateResult::NotInstalled, object->Update(1));
    EXPECT_EQ("a.Update(1) a.IsInstalled()", object->Log()->Text());
}

TEST(BaseObject, UpdateReportsTheInstallResult)
{
    const struct {
        InstallResult install;
        UpdateResult update;
    } rows[] = {
        {InstallResult::Installed, UpdateResult::Updated},
        {InstallResult::InstalledNeedReboot, UpdateResult::UpdatedNeedReboot},
        {InstallResult::Updated, UpdateResult::Updated},
        {InstallResult::UpdatedNeedReboot, UpdateResult::UpdatedNeedReboot},
        {InstallResult::AlreadyUpToDate, UpdateResult::AlreadyUpToDate},
    };
    for (const auto& row : rows) {
        LPtrRef<ScriptedObject> object = ScriptedObject::Create("a");
        object->Answer(Call::IsInstalled, 1).Returns(row.install);
        EXPECT_EQ(row.update, object->Update(0)) << static_cast<unsigned int>(row.install);
        // The switch reaches Install unchanged.
        EXPECT_EQ("a.Update(0) a.IsInstalled() a.Install(0)", object->Log()->Text());
    }
}

TEST(BaseObject, UninstallAndPurgeOfAPlainObjectRemoveIt)
{
    const struct {
        RemoveResult remove;
        unsigned int outcome;
    } rows[] = {
        {RemoveResult::Removed, 0},
        {RemoveResult::RemovedNeedReboot, 1},
        {RemoveResult::NotInstalled, 5},
    };
    for (const auto& row : rows) {
        LPtrRef<ScriptedObject> object = ScriptedObject::Create("a");
        object->Returns(Call::Remove, row.remove);
        EXPECT_EQ(static_cast<UninstallResult>(row.outcome), object->Uninstall(1));
        EXPECT_EQ(static_cast<PurgeResult>(row.outcome), object->Purge(0));
        EXPECT_EQ("a.Uninstall(1) a.Remove(1) a.Purge(0) a.Remove(0)", object->Log()->Text());
    }
}

TEST(BaseObject, ImpossibleResultsOfTheMappedOperationAreAssertions)
{
    LPtrRef<ScriptedObject> object = ScriptedObject::Create("a");
    object->Answer(Call::IsInstalled, 1).Returns(Call::Install, 5).Returns(Call::Remove, 3);
    EXPECT_EQ("Assertion failed, Unreachable point", AssertionMessage([&] { object->Update(1); }));
    EXPECT_EQ("Assertion failed, Unreachable point", AssertionMessage([&] { object->Uninstall(1); }));
    EXPECT_EQ("Assertion failed, Unreachable point", AssertionMessage([&] { object->Purge(1); }));
}

// Each exception must be catchable as itself, as every family above it, and
// survive Clone with its dynamic type and raise point.
template <class E>
void ExpectFamily()
{
    const E raised("void __cdecl Raiser(void)", 42);
    try {
        throw raised;
    } catch (const BaseObject::Exception& caught) {
        EXPECT_EQ(typeid(E), typeid(caught));
    }
    try {
        throw raised;
    } catch (const BaseException&) {
    }
    std::unique_ptr<LBaseException> copy(static_cast<const LBaseException&>(raised).Clone());
    EXPECT_EQ(typeid(E), typeid(*copy));
    EXPECT_STREQ("void __cdecl Raiser(void)", copy->GetSignature());
    EXPECT_EQ(42, copy->GetLine());
}

TEST(BaseObject, ExceptionFamily)
{
    ExpectFamily<BaseObject::Exception>();
    ExpectFamily<BaseObject::IncompatibleOsException>();
    ExpectFamily<BaseObject::NeedRebootImmediatelyException>();
    ExpectFamily<BaseObject::UsageConflictException>();
    ExpectFamily<BaseObject::SafeModeDetectedException>();

    const BaseException root("f", 1);
    std::unique_ptr<LBaseException> copy(root.Clone());
    EXPECT_EQ(typeid(BaseException), typeid(*copy));
    // The specific conditions are distinct: catching one does not catch another.
    EXPECT_THROW(
        {
            try {
                throw BaseObject::UsageConflictException("f", 1);
            } catch (const BaseObject::IncompatibleOsException&) {
            }
        },
        BaseObject::UsageConflictException);
}

// A component that is also some other reference-counted interface keeps one
// count, whichever view holds it.
class OtherInterface : public virtual LRefObject {};
class Component : public Composite, public OtherInterface {};

TEST(BaseObject, OneReferenceCountAcrossInterfaces)
{
    LPtrRef<Component> component = LMakeRef<Component>();
    LPtrRef<BaseObject> asObject(component);
    LPtrRef<OtherInterface> asOther(component);
    EXPECT_EQ(3u, asObject->GetReferenceCount());
    EXPECT_EQ(3u, asOther->GetReferenceCount());
}

}  // namespace
