#include <winsim/SystemFacts.h>

namespace winsim {

void SystemFacts::SetFunctionLacking(const std::string& function, bool lacking)
{
    if (lacking) {
        m_lackingFunctions.insert(function);
    } else {
        m_lackingFunctions.erase(function);
    }
}

bool SystemFacts::IsFunctionLacking(const std::string& function) const
{
    return m_lackingFunctions.count(function) != 0;
}

namespace {

// When each late-bound function the installer looks up first shipped: the
// oldest NT version that exports it (major * 100 + minor), and whether the
// 9x family (from 98 on) has it. Versions are what the documentation gives;
// IsWow64Process came with XP SP2 and Server 2003 SP1, and a service pack
// is not part of the facts, so 5.1 counts as having it.
struct LateBoundFunction {
    const char* name;
    unsigned int sinceNt;
    bool on98;
};

const LateBoundFunction kLateBoundFunctions[] = {
    {"MoveFileExW", 310, false},
    {"GetVolumePathNameW", 500, false},
    {"QueryServiceConfig2W", 500, false},
    {"ChangeServiceConfig2W", 500, false},
    {"ShellExecuteExW", 400, false},
    {"RtlGetVersion", 500, false},
    {"RtlGetNtVersionNumbers", 501, false},
    {"IsWow64Process", 501, false},
    {"GetNativeSystemInfo", 501, false},
    {"Wow64DisableWow64FsRedirection", 502, false},
    {"Wow64RevertWow64FsRedirection", 502, false},
    {"IsDebuggerPresent", 400, true},
};

}  // namespace

void SystemFacts::ApplyVersionDefaults()
{
    const unsigned int version = majorVersion * 100 + minorVersion;
    for (const LateBoundFunction& function : kLateBoundFunctions) {
        bool present = false;
        if (platformId == PlatformId::Nt) {
            present = version >= function.sinceNt;
        } else {
            // Windows 95 is 4.0, 98 is 4.10, Me 4.90.
            present = function.on98 && version >= 410;
        }
        SetFunctionLacking(function.name, !present);
    }
}

}  // namespace winsim
