// The process-wide source of facts about the running system: version, native
// machine, WOW64 state and redirection, time, directories, own path and arguments.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LSingleton.h"
#include "base/LUnicodeString.h"
#include "base/LUnicodeStringArray.h"
#include "system/Wow64FsRedirectionState.h"

namespace LCommon {
namespace System {

class Manager : public LObject, public LSingleton<Manager> {
public:
    enum MachineType { MachineUnknown = 0, MachineX86 = 1, MachineX64 = 2, MachineIa64 = 3 };

    // Also when there is no instance: shut-down follows a start-up that may
    // have failed before creating it.
    static void DeleteInstance() { DeleteAnyInstance(); }

    MachineType GetMachineType();
    unsigned int IsNt50OrLater();
    unsigned int IsNt52OrLater();
    unsigned int IsProcessUnderWow64(void* process);
    unsigned long long GetSystemTime();

    LPtrRef<Wow64FsRedirectionState> DisableWow64FsRedirection();
    void RestoreWow64FsRedirection(LPtrRef<Wow64FsRedirectionState> state);

    LUnicodeString GetWindowsDirectoryW();
    LUnicodeString GetSystemDirectoryW();
    LUnicodeString GetDriversDirectory();
    static LUnicodeString AppendBackslash(LUnicodeString path);

    LUnicodeString GetProgramModulePathName();
    LUnicodeStringArray GetProgramArguments();

private:
    friend class LSingleton<Manager>;
    Manager();
    ~Manager() override;

    unsigned int m_notNt;
    unsigned int m_majorVersion;
    unsigned int m_minorVersion;
    // Late-bound from kernel32.dll; the redirection pair is kept only together.
    void* m_getNativeSystemInfo;
    void* m_isWow64Process;
    void* m_wow64Disable;
    void* m_wow64Revert;
};

}  // namespace System
}  // namespace LCommon
