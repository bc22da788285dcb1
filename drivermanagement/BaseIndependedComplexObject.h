// A composite whose members are set up and taken down independently: every
// operation is forwarded to every member, whatever the others answered, and
// the member results are folded into one. Setting up goes from the first
// member to the last, taking down from the last to the first.
#pragma once

#include "drivermanagement/BaseComplexObject.h"

namespace DriverManagement {

class BaseIndependedComplexObject : public BaseComplexObject {
public:
    ActivateResult Activate() override;
    DeactivateResult Deactivate() override;
    InstallResult Install(unsigned int activate) override;
    // Not supported on a composite: callers update through Install, which
    // reports what was current as AlreadyUpToDate.
    UpdateResult Update(unsigned int activate) override;
    RemoveResult Remove(unsigned int deactivate) override;
    UninstallResult Uninstall(unsigned int deactivate) override;
    PurgeResult Purge(unsigned int deactivate) override;

protected:
    ~BaseIndependedComplexObject() override;

private:
    enum Direction { FirstToLast, LastToFirst };
    typedef unsigned int (*Fold)(unsigned int seen);

    // Calls `call` on every member in the given direction and folds the set
    // of results seen. An empty composite, or a member result above `last`
    // (the walk stops there), fails a check reported with the caller's
    // signature and line.
    template <class Result, class Call>
    Result Forward(Direction direction, Result last, Fold fold, const char* signature, int line, Call call);
};

}  // namespace DriverManagement
