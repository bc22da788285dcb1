// A machine restarts: the process ends, the renames and deletions waiting
// for the boot run, drivers unload, and what lives only for one boot goes.
#include <windows.h>

#include <cstring>

#include <winsim/TestDriverModel.h>

#include "support/TestMachine.h"

namespace {

using RebootTest = MachineTest;

TEST_F(RebootTest, PendingFileOperationsRunOnceTheImagesAreFree)
{
    const std::u16string drivers = u"C:\\Windows\\system32\\drivers\\";
    machine.files.MakeFile(drivers + u"qm.sys", std::string("old"));
    machine.files.MakeFile(drivers + u"qm.new", std::string("new"));
    machine.files.MakeFile(drivers + u"gone.sys", std::string("x"));
    machine.files.LockImage(drivers + u"qm.sys");
    machine.files.LockImage(drivers + u"gone.sys");
    ASSERT_FALSE(DeleteFileW((drivers + u"gone.sys").c_str()));
    ASSERT_TRUE(MoveFileExW((drivers + u"gone.sys").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExW((drivers + u"qm.new").c_str(), (drivers + u"qm.sys").c_str(),
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));

    machine.Reboot();

    EXPECT_FALSE(machine.files.Exists(drivers + u"gone.sys"));
    EXPECT_FALSE(machine.files.Exists(drivers + u"qm.new"));
    auto replaced = machine.files.Find(drivers + u"qm.sys");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->Contents(), (std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_FALSE(machine.files.IsImageInUse(drivers + u"qm.sys"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

TEST_F(RebootTest, WhatLivesForOneBootGoes)
{
    machine.clock.Advance(5000);
    const std::uint64_t timeBefore = machine.clock.SystemTime();
    ASSERT_TRUE(DefineDosDeviceW(0, u"S:", u"C:\\Windows"));
    machine.registry.CreateKey(u"HKLM\\SOFTWARE")->AddSubkey(u"Volatile", true);
    machine.registry.CreateKey(u"HKLM\\SOFTWARE\\Lasting");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
    HANDLE file = CreateFileW(u"C:\\open.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    machine.devices.CreateDevice(u"QmTest", u"\\Device\\QmTest", std::make_shared<winsim::TestDriverModel>());

    machine.Reboot();

    EXPECT_TRUE(machine.files.DosDeviceTargets(u"S:").empty()) << "SUBST drives last one boot";
    EXPECT_EQ(machine.files.DosDeviceTargets(u"C:"), std::vector<std::u16string>{u"\\Device\\HarddiskVolume1"});
    EXPECT_FALSE(machine.registry.FindKey(u"HKLM\\SOFTWARE\\Volatile"));
    EXPECT_TRUE(machine.registry.FindKey(u"HKLM\\SOFTWARE\\Lasting"));
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "the process's registry handles are gone";
    EXPECT_FALSE(CloseHandle(file)) << "and its kernel handles";
    EXPECT_EQ(machine.files.Find(u"C:\\open.txt")->opens.size(), 0u) << "nothing holds the file open any more";
    EXPECT_EQ(machine.devices.Find(u"QmTest"), nullptr) << "drivers unload with their devices";
    EXPECT_EQ(machine.clock.TickCount(), 0u);
    EXPECT_EQ(machine.clock.SystemTime(), timeBefore) << "the wall clock goes on";
}

TEST_F(RebootTest, WritesThroughAViewReachTheFileWhenTheProcessEnds)
{
    machine.files.MakeFile(u"C:\\mapped.bin", std::string("abcd"));
    HANDLE file = CreateFileW(u"C:\\mapped.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "WXYZ", 4);

    machine.EndProcess();

    EXPECT_EQ(machine.files.Find(u"C:\\mapped.bin")->Contents(), (std::vector<unsigned char>{'W', 'X', 'Y', 'Z'}));
    EXPECT_EQ(machine.views.Count(), 0u);
    EXPECT_EQ(machine.handles.Count(), 0u);
    EXPECT_TRUE(DeleteFileW(u"C:\\mapped.bin")) << "nothing of the ended process holds the file";
}

}  // namespace
