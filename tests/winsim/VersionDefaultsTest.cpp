// Older systems lack late-bound functions that later ones export; a machine
// of a version lacks what that version lacked, and GetProcAddress agrees.
#include <windows.h>

#include "support/TestMachine.h"

namespace {

using winsim::PlatformId;

class VersionDefaultsTest : public MachineTest {
protected:
    // The late-bound functions the machine lacks once set to the version.
    std::set<std::string> LackingOn(unsigned int major, unsigned int minor, PlatformId platform = PlatformId::Nt)
    {
        machine.facts.platformId = platform;
        machine.facts.majorVersion = major;
        machine.facts.minorVersion = minor;
        machine.facts.ApplyVersionDefaults();
        return machine.facts.LackingFunctions();
    }
};

TEST_F(VersionDefaultsTest, EachVersionLacksWhatCameLater)
{
    const std::set<std::string> nt4 = {"ChangeServiceConfig2W", "GetNativeSystemInfo", "GetVolumePathNameW",
                                       "IsWow64Process", "QueryServiceConfig2W", "RtlGetNtVersionNumbers",
                                       "RtlGetVersion", "Wow64DisableWow64FsRedirection",
                                       "Wow64RevertWow64FsRedirection"};
    EXPECT_EQ(LackingOn(4, 0), nt4);
    EXPECT_EQ(LackingOn(5, 0), (std::set<std::string>{"GetNativeSystemInfo", "IsWow64Process",
                                                      "RtlGetNtVersionNumbers", "Wow64DisableWow64FsRedirection",
                                                      "Wow64RevertWow64FsRedirection"}));
    EXPECT_EQ(LackingOn(5, 1),
              (std::set<std::string>{"Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"}));
    EXPECT_TRUE(LackingOn(5, 2).empty());
    EXPECT_TRUE(LackingOn(10, 0).empty()) << "going back to a newer version gives the functions back";
}

TEST_F(VersionDefaultsTest, The9xFamilyLacksTheNtFunctions)
{
    std::set<std::string> windows98 = LackingOn(4, 10, PlatformId::Windows9x);
    EXPECT_EQ(windows98.count("MoveFileExW"), 1u);
    EXPECT_EQ(windows98.count("RtlGetVersion"), 1u);
    EXPECT_EQ(windows98.count("IsDebuggerPresent"), 0u) << "98 has it";
    EXPECT_EQ(LackingOn(4, 0, PlatformId::Windows9x).count("IsDebuggerPresent"), 1u) << "95 has not";
}

TEST_F(VersionDefaultsTest, OtherMarksStayAndGetProcAddressFollows)
{
    machine.facts.SetFunctionLacking("SetupDiGetClassDevsW");
    LackingOn(4, 0);
    EXPECT_TRUE(machine.facts.IsFunctionLacking("SetupDiGetClassDevsW"));
    EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlGetVersion"), nullptr);
    EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetVolumePathNameW"), nullptr);
    EXPECT_NE(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "MoveFileExW"), nullptr);
}

}  // namespace
