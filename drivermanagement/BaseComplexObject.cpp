#include "drivermanagement/BaseComplexObject.h"

#include <utility>

#include "base/Assert.h"

namespace DriverManagement {

BaseComplexObject::~BaseComplexObject() = default;

unsigned int BaseComplexObject::AddObject(LPtrRef<BaseObject> object)
{
    return m_objects.Add(std::move(object));
}

unsigned int BaseComplexObject::EveryMember(Query query)
{
    L_CHECK(m_objects.Length() != 0);
    for (unsigned int i = 0; i < m_objects.Length(); ++i) {
        if (((*m_objects[i]).*query)() == 0) {
            return 0;
        }
    }
    return 1;
}

unsigned int BaseComplexObject::AnyMember(Query query)
{
    L_CHECK(m_objects.Length() != 0);
    for (unsigned int i = 0; i < m_objects.Length(); ++i) {
        if (((*m_objects[i]).*query)() != 0) {
            return 1;
        }
    }
    return 0;
}

unsigned int BaseComplexObject::IsActiveMeet()
{
    return EveryMember(&BaseObject::IsActiveMeet);
}

unsigned int BaseComplexObject::IsInstalled()
{
    return AnyMember(&BaseObject::IsInstalled);
}

unsigned int BaseComplexObject::IsInstalledUpToDate()
{
    return EveryMember(&BaseObject::IsInstalledUpToDate);
}

unsigned int BaseComplexObject::IsExpired()
{
    return EveryMember(&BaseObject::IsExpired);
}

unsigned int BaseComplexObject::IsReferenceAttached()
{
    return EveryMember(&BaseObject::IsReferenceAttached);
}

unsigned int BaseComplexObject::IsThereReferenceToDetach()
{
    return AnyMember(&BaseObject::IsThereReferenceToDetach);
}

void BaseComplexObject::AttachReference()
{
    L_CHECK(m_objects.Length() != 0);
    for (unsigned int i = 0; i < m_objects.Length(); ++i) {
        m_objects[i]->AttachReference();
    }
}

void BaseComplexObject::DetachReference()
{
    // Reverse order of attaching, like every take-down.
    L_CHECK(m_objects.Length() != 0);
    for (unsigned int i = m_objects.Length(); i-- > 0;) {
        m_objects[i]->DetachReference();
    }
}

}  // namespace DriverManagement
