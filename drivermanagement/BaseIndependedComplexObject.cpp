#include "drivermanagement/BaseIndependedComplexObject.h"

#include "base/Assert.h"

namespace DriverManagement {

namespace {

constexpr unsigned int Bit(unsigned int value)
{
    return 1u << value;
}

// The folds below work on values, and rely on the enumerations that share a
// fold having the same values.
static_assert(static_cast<unsigned int>(InstallResult::AlreadyUpToDate) ==
                  static_cast<unsigned int>(ActivateResult::AlreadyActive),
              "Install and Activate fold alike");
static_assert(static_cast<unsigned int>(RemoveResult::NotInstalled) ==
                  static_cast<unsigned int>(DeactivateResult::NotActive),
              "Remove and Deactivate fold alike");

// 1 (reboot needed) when any member needs a reboot; plus 2 when any member
// found something already there (2, 3 or 4), so that the whole counts as
// fresh only when every member was fresh.
unsigned int FoldRebootAndPresence(unsigned int seen)
{
    const unsigned int reboot = (seen & (Bit(1) | Bit(3))) != 0 ? 1 : 0;
    return (seen & (Bit(2) | Bit(3) | Bit(4))) != 0 ? 2 + reboot : reboot;
}

// Install and Activate: 4 only when every member answered 4.
unsigned int FoldSetUp(unsigned int seen)
{
    return seen == Bit(4) ? 4 : FoldRebootAndPresence(seen);
}

// Remove and Deactivate: 2 only when every member answered 2.
unsigned int FoldTakeDown(unsigned int seen)
{
    if (seen == Bit(2)) {
        return 2;
    }
    return (seen & Bit(1)) != 0 ? 1 : 0;
}

// Uninstall and Purge: 5 when nothing was installed anywhere, 4 when nothing
// was removed but something is still referenced; a member that was not
// installed (5) counts neither as removed nor as kept.
unsigned int FoldUninstall(unsigned int seen)
{
    if (seen == Bit(5)) {
        return 5;
    }
    if ((seen & (Bit(0) | Bit(1) | Bit(2) | Bit(3))) == 0) {
        return 4;
    }
    return FoldRebootAndPresence(seen);
}

}  // namespace

BaseIndependedComplexObject::~BaseIndependedComplexObject() = default;

template <class Result, class Call>
Result BaseIndependedComplexObject::Forward(Direction direction, Result last, Fold fold, const char* signature,
                                            int line, Call call)
{
    const unsigned int count = m_objects.Length();
    if (count == 0) {
        RaiseAssertion(signature, line, "m_objects.Length() != 0");
    }
    unsigned int seen = 0;
    for (unsigned int step = 0; step < count; ++step) {
        const unsigned int index = direction == FirstToLast ? step : count - 1 - step;
        const Result result = call(*m_objects[index]);
        if (static_cast<unsigned int>(result) > static_cast<unsigned int>(last)) {
            RaiseAssertion(signature, line, "Unreachable point");
        }
        seen |= Bit(static_cast<unsigned int>(result));
    }
    return static_cast<Result>(fold(seen));
}

ActivateResult BaseIndependedComplexObject::Activate()
{
    return Forward(FirstToLast, ActivateResult::AlreadyActive, FoldSetUp, L_FUNCSIG, __LINE__,
                   [](BaseObject& member) { return member.Activate(); });
}

DeactivateResult BaseIndependedComplexObject::Deactivate()
{
    return Forward(LastToFirst, DeactivateResult::NotActive, FoldTakeDown, L_FUNCSIG, __LINE__,
                   [](BaseObject& member) { return member.Deactivate(); });
}

InstallResult BaseIndependedComplexObject::Install(unsigned int activate)
{
    return Forward(FirstToLast, InstallResult::AlreadyUpToDate, FoldSetUp, L_FUNCSIG, __LINE__,
                   [activate](BaseObject& member) { return member.Install(activate); });
}

UpdateResult BaseIndependedComplexObject::Update(unsigned int /*activate*/)
{
    L_UNREACHABLE();
}

RemoveResult BaseIndependedComplexObject::Remove(unsigned int deactivate)
{
    return Forward(LastToFirst, RemoveResult::NotInstalled, FoldTakeDown, L_FUNCSIG, __LINE__,
                   [deactivate](BaseObject& member) { return member.Remove(deactivate); });
}

UninstallResult BaseIndependedComplexObject::Uninstall(unsigned int deactivate)
{
    return Forward(LastToFirst, UninstallResult::NotInstalled, FoldUninstall, L_FUNCSIG, __LINE__,
                   [deactivate](BaseObject& member) { return member.Uninstall(deactivate); });
}

PurgeResult BaseIndependedComplexObject::Purge(unsigned int deactivate)
{
    return Forward(LastToFirst, PurgeResult::NotInstalled, FoldUninstall, L_FUNCSIG, __LINE__,
                   [deactivate](BaseObject& member) { return member.Purge(deactivate); });
}

}  // namespace DriverManagement
