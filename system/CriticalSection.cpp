#include "system/CriticalSection.h"

namespace LCommon {
namespace System {

// Initialisation cannot fail on the systems this runs on (it may only raise a
// structured exception on very old ones, which portable C++ cannot catch).
CriticalSection::CriticalSection()
{
    InitializeCriticalSection(&m_section);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(&m_section);
}

void CriticalSection::Enter()
{
    EnterCriticalSection(&m_section);
}

void CriticalSection::Leave()
{
    LeaveCriticalSection(&m_section);
}

}  // namespace System
}  // namespace LCommon
