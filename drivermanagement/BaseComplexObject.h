// A BaseObject made of member objects. Queries and reference operations are
// forwarded to the members in insertion order (detaching in reverse) and the
// answers combined; how operations fold is left to subclasses.
#pragma once

#include "base/LClassArray.h"
#include "base/LPtrRef.h"
#include "drivermanagement/BaseObject.h"

namespace DriverManagement {

class BaseComplexObject : public BaseObject {
public:
    // Appends a member and returns its index. Members are never removed.
    unsigned int AddObject(LPtrRef<BaseObject> object);

    // Installed as soon as any member is present; up to date, expired,
    // attached or active-meet only when every member is.
    unsigned int IsActiveMeet() override;
    unsigned int IsInstalled() override;
    unsigned int IsInstalledUpToDate() override;
    unsigned int IsExpired() override;
    unsigned int IsReferenceAttached() override;
    unsigned int IsThereReferenceToDetach() override;
    void AttachReference() override;
    void DetachReference() override;

protected:
    ~BaseComplexObject() override;

    LClassArray<LPtrRef<BaseObject>, LPtrRef<BaseObject>, 2> m_objects;

private:
    typedef unsigned int (BaseObject::*Query)();
    // Both fail a check on a composite without members.
    // 0 at the first member answering 0 (later members are not asked), else 1.
    unsigned int EveryMember(Query query);
    // 1 at the first member answering nonzero (later members are not asked), else 0.
    unsigned int AnyMember(Query query);
};

}  // namespace DriverManagement
