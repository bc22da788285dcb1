#include "drivermanagement/BaseIndependedComplexObject.h"

#include "base/Assert.h"
#include "drivermanagement/ResultFold.h"

namespace DriverManagement {

using ResultFold::Bit;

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
    return Forward(FirstToLast, ActivateResult::AlreadyActive, ResultFold::SetUp, L_FUNCSIG, __LINE__,
                   [](BaseObject& member) { return member.Activate(); });
}

DeactivateResult BaseIndependedComplexObject::Deactivate()
{
    return Forward(LastToFirst, DeactivateResult::NotActive, ResultFold::TakeDown, L_FUNCSIG, __LINE__,
                   [](BaseObject& member) { return member.Deactivate(); });
}

InstallResult BaseIndependedComplexObject::Install(unsigned int activate)
{
    return Forward(FirstToLast, InstallResult::AlreadyUpToDate, ResultFold::SetUp, L_FUNCSIG, __LINE__,
                   [activate](BaseObject& member) { return member.Install(activate); });
}

UpdateResult BaseIndependedComplexObject::Update(unsigned int /*activate*/)
{
    L_UNREACHABLE();
}

RemoveResult BaseIndependedComplexObject::Remove(unsigned int deactivate)
{
    return Forward(LastToFirst, RemoveResult::NotInstalled, ResultFold::TakeDown, L_FUNCSIG, __LINE__,
                   [deactivate](BaseObject& member) { return member.Remove(deactivate); });
}

UninstallResult BaseIndependedComplexObject::Uninstall(unsigned int deactivate)
{
    return Forward(LastToFirst, UninstallResult::NotInstalled, ResultFold::Uninstall, L_FUNCSIG, __LINE__,
                   [deactivate](BaseObject& member) { return member.Uninstall(deactivate); });
}

PurgeResult BaseIndependedComplexObject::Purge(unsigned int deactivate)
{
    return Forward(LastToFirst, PurgeResult::NotInstalled, ResultFold::Uninstall, L_FUNCSIG, __LINE__,
                   [deactivate](BaseObject& member) { return member.Purge(deactivate); });
}

}  // namespace DriverManagement
