#include "system/Library.h"

#include <windows.h>

#include "base/Assert.h"
#include "base/LBaseException.h"
#include "system/HandleTable.h"
#include "system/LateBound.h"
#include "system/Manager.h"
#include "system/OsVersion.h"
#include "system/SystemFronts.h"

void LibraryInitialize(unsigned int useNative)
{
    LCommon::SetOsVersionProbeUseNative(useNative);
    LCommon::OsVersionRecord version;
    if (!LCommon::GetOsVersionInfo(&version)) {
        throw LBaseException();
    }
    InitializeDebuggerProbe();
    // The memory manager of old is not kept: nothing allocates through it.
    bool wide = version.platformId == VER_PLATFORM_WIN32_NT;
    LCommon::System::SetWideFunctionsAvailable(wide);
    // The 8-bit path's code-page state is not kept: without wide functions the
    // installer refuses to install anyway, and its fronts fail cleanly.
    if (wide) {
        LCommon::System::LateBound::Load();
    }
    LCommon::System::Manager::CreateInstance();
    LCommon::Gui::HandleTable::CreateInstance();
}

void LibraryTerminate()
{
    LCommon::Gui::HandleTable::DeleteInstance();
    LCommon::System::Manager::DeleteInstance();
    LCommon::System::LateBound::Unload();
}
