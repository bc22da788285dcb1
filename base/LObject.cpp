#include "base/LObject.h"

#include <windows.h>

#include "base/Assert.h"

LObject::~LObject() = default;

void LObject::Release()
{
    delete this;
}

LRefObject::LRefObject() : m_uReferenceCount(1) {}

LRefObject::~LRefObject()
{
    // An exception cannot leave a destructor; a debugger stops here instead.
    if (!((m_uReferenceCount == 0) || (m_uReferenceCount == 1)) && BreakIfDebugged()) {
        DebugBreak();
    }
}

void LRefObject::AddRef()
{
    L_CHECK(m_uReferenceCount > 0);
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(&m_uReferenceCount));
}

void LRefObject::Release()
{
    L_CHECK(m_uReferenceCount > 0);
    if (InterlockedDecrement(reinterpret_cast<volatile LONG*>(&m_uReferenceCount)) == 0) {
        delete this;
    }
}
