// A machine saved to a folder and loaded again is the same machine, and
// saving it again gives the same bytes; a save replaces a machine whole or
// not at all.
#include <winsim/MachineFolder.h>
#include <winsim/fileapi.h>
#include <winsim/winreg.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "PersistenceSupport.h"

namespace {

using namespace winsim;
using OverlayTests::ScratchDirectory;
using PersistenceTests::FolderSnapshot;

// Everything the parent folder holds besides the scratch's own files: a
// save must leave no temporary folder behind.
std::vector<std::string> Leftovers(const ScratchDirectory& scratch, const std::string& keep)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PersistenceTests::FolderOf(scratch))) {
        if (entry.path().filename() != keep) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// The machine furnished with every kind of thing, saved to the folder and
// loaded from it.
std::unique_ptr<Machine> FurnishSaveAndLoad(Machine& machine, const std::string& folder)
{
    PersistenceTests::FurnishMachine(machine);
    SaveMachine(machine, folder);
    return LoadMachine(folder);
}

TEST(Persistence, SavingALoadedMachineGivesTheSameBytes)
{
    ScratchDirectory scratch;
    Machine machine;
    std::unique_ptr<Machine> loaded = FurnishSaveAndLoad(machine, scratch.Path("a"));
    SaveMachine(*loaded, scratch.Path("b"));

    const auto first = FolderSnapshot(scratch.Path("a"));
    const auto second = FolderSnapshot(scratch.Path("b"));
    EXPECT_EQ(first, second);
    // The layout people look at.
    for (const char* name : {"machine.txt", "registry.reg", "files.txt", "drives/C/Windows/system32/drivers/qmsync.sys",
                             "drives/D/Setup files/\xC3\x9Cn\xC3\xAF" "code = name #1.txt", "drives/D/Setup files/empty folder/",
                             "shares/server/data/shared.txt", "shares/backup/old/"}) {
        EXPECT_EQ(first.count(name), 1u) << name;
    }
    EXPECT_EQ(first.count("drives/F/"), 0u) << "a drive without a medium has no tree";
    EXPECT_EQ(first.at("drives/D/Setup files/big.bin"), "head") << "the sparse tail is not written out";
    EXPECT_EQ(first.at("registry.reg").compare(0, 36, "Windows Registry Editor Version 5.00"), 0);
}

TEST(Persistence, ALoadedMachineIsTheSavedOne)
{
    ScratchDirectory scratch;
    Machine machine;
    std::unique_ptr<Machine> loaded = FurnishSaveAndLoad(machine, scratch.Path("m"));

    EXPECT_EQ(loaded->facts.architecture, ProcessorArchitecture::X86);
    EXPECT_EQ(loaded->facts.buildNumber, 2600u);
    EXPECT_FALSE(loaded->facts.isAdministrator);
    EXPECT_EQ(loaded->facts.LackingFunctions(), machine.facts.LackingFunctions());
    EXPECT_EQ(loaded->process.bitness, 32u);
    EXPECT_EQ(loaded->process.ModulePath(), u"D:\\Setup files\\qmdrvinst.exe");
    EXPECT_TRUE(loaded->process.debuggerAttached);
    EXPECT_EQ(loaded->process.environment.Entries(), machine.process.environment.Entries());
    EXPECT_EQ(loaded->clock.TickCount(), 123456u);
    EXPECT_EQ(loaded->clock.SystemTime(), machine.clock.SystemTime());

    auto armed = loaded->faults.ArmedFaults();
    ASSERT_EQ(armed.size(), 3u);
    // By function name: MoveFileExW's crash point comes first.
    EXPECT_EQ(armed[0].function, "MoveFileExW");
    EXPECT_EQ(armed[0].callNumber, 2u);
    EXPECT_EQ(armed[0].kind, winsim::FaultKind::PowerLoss);
    armed.erase(armed.begin());
    EXPECT_EQ(armed[0].function, "RegOpenKeyExW");
    EXPECT_EQ(armed[0].kind, winsim::FaultKind::Fail);
    EXPECT_EQ(armed[0].callNumber, 3u);
    EXPECT_FALSE(armed[0].persistent);
    EXPECT_EQ(armed[1].error, 0xE0000004u);
    EXPECT_TRUE(armed[1].persistent);

    ASSERT_EQ(loaded->records.messageBoxes.size(), 1u);
    EXPECT_EQ(loaded->records.messageBoxes[0].text, u"Line one\r\nLine \"two\"");
    EXPECT_EQ(loaded->records.messageBoxes[0].flags, 0x30u);
    EXPECT_EQ(loaded->records.debugBreaks, 2u);
    ASSERT_EQ(loaded->records.processes.size(), 1u);
    const winsim::ProcessRecord& process = loaded->records.processes[0];
    EXPECT_EQ(process.commandLine, u"\"C:\\Windows\\system32\\qmremove.exe\" -can-remove-now");
    EXPECT_EQ(process.creationFlags, 0x08000000u);
    EXPECT_EQ(process.processId, 0x1004u);
    EXPECT_EQ(process.startTick, 250u);
    EXPECT_EQ(process.exitCode, 1u);

    // Volumes come back in their order, so device names and serials match.
    ASSERT_EQ(loaded->files.Volumes().size(), machine.files.Volumes().size());
    for (std::size_t i = 0; i < machine.files.Volumes().size(); ++i) {
        const Volume& saved = *machine.files.Volumes()[i];
        const Volume& back = *loaded->files.Volumes()[i];
        EXPECT_EQ(back.Type(), saved.Type());
        EXPECT_EQ(back.DeviceName(), saved.DeviceName());
        EXPECT_EQ(back.SerialNumber(), saved.SerialNumber());
        EXPECT_EQ(back.label, saved.label);
    }
    for (const std::u16string& name : machine.files.DosDeviceNames()) {
        EXPECT_EQ(loaded->files.DosDeviceTargets(name), machine.files.DosDeviceTargets(name));
    }
    EXPECT_EQ(loaded->files.PendingFileRenameOperations(), machine.files.PendingFileRenameOperations());
    EXPECT_EQ(loaded->files.PeekNextFileIndex(), machine.files.PeekNextFileIndex());

    const auto driver = loaded->files.Find(u"C:\\Windows\\system32\\drivers\\qmsync.sys");
    const auto original = machine.files.Find(u"C:\\Windows\\system32\\drivers\\qmsync.sys");
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->attributes, original->attributes);
    EXPECT_EQ(driver->creationTime, 130000000000000001ull);
    EXPECT_EQ(driver->lastAccessTime, 131000000000000002ull);
    EXPECT_EQ(driver->lastWriteTime, 132000000000000003ull);
    EXPECT_EQ(driver->fileIndex, original->fileIndex);
    EXPECT_EQ(driver->Contents(), original->Contents());
    EXPECT_TRUE(loaded->files.IsImageInUse(u"C:\\Windows\\system32\\drivers\\qmsync.sys"));
    EXPECT_EQ(loaded->files.Find(u"D:\\Setup files\\big.bin")->size, 5000000000ull);
    EXPECT_EQ(loaded->files.Find(u"S:\\system32\\drivers\\QMSYNC.SYS"), driver) << "through the SUBST drive";
    EXPECT_TRUE(loaded->files.Exists(u"Z:\\shared.txt"));
    // A directory's order is its creation order, not the host's.
    const auto& children = loaded->files.Find(u"C:\\")->Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->name, u"Windows");
    EXPECT_EQ(children[1]->name, u"Program Files");
    EXPECT_EQ(children[2]->name, u"Program Files (x86)");

    const auto key = loaded->registry.FindKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\qmsync");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->FindValue(u"ImagePath"));
    EXPECT_EQ(key->FindValue(u"ImagePath")->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(key->FindValue(u"Blob")->data, (std::vector<BYTE>{0, 1, 2, 0xFF}));
    EXPECT_TRUE(loaded->registry.FindKey(u"HKCU\\Software\\Quillmarsh"));
}

TEST(Persistence, AFileDeletedWhileOpenIsNotKept)
{
    ScratchDirectory scratch;
    Machine machine;
    machine.files.MakeFile(u"C:\\kept.txt", std::string("1"));
    machine.files.MakeFile(u"C:\\going.txt", std::string("2")).deletePending = true;
    SaveMachine(machine, scratch.Path("m"));
    std::unique_ptr<Machine> loaded = LoadMachine(scratch.Path("m"));
    EXPECT_TRUE(loaded->files.Exists(u"C:\\kept.txt"));
    EXPECT_FALSE(loaded->files.Exists(u"C:\\going.txt"));
}

TEST(Persistence, ASaveReplacesTheWholeMachine)
{
    ScratchDirectory scratch;
    Machine first;
    PersistenceTests::FurnishMachine(first);
    SaveMachine(first, scratch.Path("m"));
    Machine second;
    second.files.MakeFile(u"C:\\only.txt", std::string("x"));
    SaveMachine(second, scratch.Path("m"));

    std::unique_ptr<Machine> loaded = LoadMachine(scratch.Path("m"));
    EXPECT_TRUE(loaded->files.Exists(u"C:\\only.txt"));
    EXPECT_FALSE(loaded->files.Exists(u"C:\\Windows\\system32\\drivers\\qmsync.sys"));
    EXPECT_EQ(loaded->files.Volumes().size(), 1u);
    EXPECT_EQ(FolderSnapshot(scratch.Path("m")).count("drives/D/"), 0u) << "nothing of the old machine is left";
    EXPECT_TRUE(Leftovers(scratch, "m").empty());
}

TEST(Persistence, AFolderWithOtherThingsIsNotTakenOver)
{
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.Path("notes"));
    PersistenceTests::WriteHostFile(scratch.Path("notes/todo.txt"), "mine");
    Machine machine;
    EXPECT_THROW(SaveMachine(machine, scratch.Path("notes")), MachineFolderError);
    EXPECT_EQ(PersistenceTests::ReadHostFile(scratch.Path("notes/todo.txt")), "mine");
    EXPECT_TRUE(Leftovers(scratch, "notes").empty());

    // An empty folder is fine (mktemp -d and the like).
    std::filesystem::create_directory(scratch.Path("empty"));
    SaveMachine(machine, scratch.Path("empty"));
    EXPECT_TRUE(IsMachineFolder(scratch.Path("empty")));
}

TEST(Persistence, AMachineThatCannotBeSavedLeavesThePreviousOne)
{
    ScratchDirectory scratch;
    Machine previous;
    previous.files.MakeFile(u"C:\\previous.txt", std::string("p"));
    SaveMachine(previous, scratch.Path("m"));
    const auto before = FolderSnapshot(scratch.Path("m"));

    // A lone surrogate cannot be a host file name.
    Machine broken;
    broken.files.MakeFile(u"C:\\a", std::string("a")).name = std::u16string(u"bad\xD800name");
    PersistenceTests::ExpectRefused([&] { SaveMachine(broken, scratch.Path("m")); }, "cannot be a host file name");
    EXPECT_EQ(FolderSnapshot(scratch.Path("m")), before);
    EXPECT_TRUE(Leftovers(scratch, "m").empty());
}

}  // namespace
