#include "system/HandleTable.h"

#include "system/CriticalSection.h"

namespace LCommon {
namespace Gui {

HandleTable::HandleTable()
    : m_lock(new System::CriticalSection()), m_entries(nullptr)
{
}

HandleTable::~HandleTable()
{
    delete[] m_entries;
}

}  // namespace Gui
}  // namespace LCommon
