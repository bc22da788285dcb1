#include "system/HandleTable.h"

#include "base/Assert.h"
#include "system/CriticalSection.h"

namespace LCommon {
namespace Gui {

namespace {
HandleTable* g_instance = nullptr;
}

void HandleTable::CreateInstance()
{
    L_CHECK(g_instance == 0);
    g_instance = new HandleTable();
}

HandleTable& HandleTable::Instance()
{
    L_CHECK(g_instance != 0);
    return *g_instance;
}

void HandleTable::DeleteInstance()
{
    L_CHECK(g_instance != 0);
    delete g_instance;
    g_instance = nullptr;
}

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
