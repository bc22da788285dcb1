// A machine folder that is not sound is refused with its file and line, and
// loading it changes nothing; what a person adds to a tree by hand joins.
#include <winsim/MachineFolder.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "PersistenceSupport.h"

namespace {

using namespace winsim;
using PersistenceTests::ReadHostFile;
using OverlayTests::ScratchDirectory;
using PersistenceTests::FolderSnapshot;
using PersistenceTests::WriteHostFile;

class PersistenceErrorTest : public ::testing::Test {
protected:
    PersistenceErrorTest() : m_folder(m_scratch.Path("m"))
    {
        Machine machine;
        machine.files.AddDrive(u'D', DriveType::Removable);
        machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qm.sys", std::string("MZ"));
        SaveMachine(machine, m_folder);
    }

    std::string File(const std::string& name) const { return m_folder + "/" + name; }

    // Replaces the first `from` in the file with `to`.
    void Edit(const std::string& name, const std::string& from, const std::string& to)
    {
        std::string text = ReadHostFile(File(name));
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << name;
        WriteHostFile(File(name), text.replace(at, from.size(), to));
    }

    // The message of the refusal to load; the folder must not change.
    std::string LoadError()
    {
        const auto before = FolderSnapshot(m_folder);
        std::string message = PersistenceTests::RefusalOf([&] { LoadMachine(m_folder); });
        if (message.empty()) {
            message = "(loaded)";
        }
        EXPECT_EQ(FolderSnapshot(m_folder), before) << "loading changed the folder";
        // Without the folder's own path, so that expectations read plainly.
        const std::size_t prefix = message.find(m_folder + "/");
        return prefix == 0 ? message.substr(m_folder.size() + 1) : message;
    }

    ScratchDirectory m_scratch;
    std::string m_folder;
};

TEST_F(PersistenceErrorTest, AMalformedFileIsNamedWithItsLine)
{
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* expected;  // the start of the message
    };
    const Case cases[] = {
        {"machine.txt", "format = 1", "format = 7", "machine.txt:5: format 7 is not one this winsim reads"},
        {"machine.txt", "architecture = x64", "architecture = arm", "machine.txt:8: \"architecture\" must be one of"},
        {"machine.txt", "version = 6.1.7601", "version = 6..1", "machine.txt:9: \"version\" reads"},
        {"machine.txt", "administrator = yes", "administrator = maybe", "machine.txt:11: \"administrator\" must be"},
        {"machine.txt", "[system]", "[sistem]", "machine.txt:7: unknown section [sistem]"},
        {"process.txt", "bitness = 64", "bitness = 16", "process.txt:6: \"bitness\" must be one of 32, 64"},
        {"process.txt", "current directory = C:\\", "current directory = C:", "process.txt:7: \"current directory\""},
        {"process.txt", "[environment]", "[environment]\nPath = \"unclosed", "process.txt:11: bad value of \"Path\""},
        {"clock.txt", "tick count = 0", "tick count = -1", "clock.txt:5: \"tick count\" must be a number"},
        {"clock.txt", "2020-01-01T00:00:00", "2020-02-30T00:00:00", "clock.txt:4: \"system time\" must be a time"},
        {"faults.txt", "do.", "do.\n[fault]\nfunction = X\ncall = 0\nerror = 5",
         "faults.txt:5: calls count from 1"},
        {"log.txt", "debug breaks = 0", "debug breaks = 0\ncolour = blue", "log.txt:5: unknown setting \"colour\""},
        {"volumes.txt", "type = removable", "type = remote", "volumes.txt:9: a [drive] needs its \"type\""},
        {"volumes.txt", "letter = D:", "letter = C:", "volumes.txt:10: the drive letter is taken"},
        {"volumes.txt", "letter = C:", "letter = E:", "volumes.txt:4: the first volume is the fixed drive C:"},
        {"files.txt", "next index = ", "next index = x", "files.txt:7: \"next index\" must be a number"},
        {"files.txt", "\\Windows = 0x00000010", "\\Windows = 0x0000001G",
         "files.txt:11: a file reads: path = attributes"},
        {"files.txt", "\\Windows\\system32\\drivers = ", "\\Windows\\system3\\drivers = ",
         "files.txt:13: its folder is not listed before it"},
        {"files.txt", "\\Windows\\system32 = ", "\\Windows\\system33 = ", "files.txt:12: the folder "},
        {"files.txt", "[volume C:]", "[volume Q:]", "files.txt:9: [volume Q:] names no drive"},
        {"registry.reg", "[HKEY_LOCAL_MACHINE\\SAM]", "[HKEY_LOCAL_MACHINE\\SAM]\n\"x\"=dword:zz",
         "registry.reg:10:"},
    };
    const std::string folder = m_folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.to);
        const std::string original = ReadHostFile(File(c.file));
        Edit(c.file, c.from, c.to);
        const std::string message = LoadError();
        EXPECT_EQ(message.compare(0, std::strlen(c.expected), c.expected), 0) << message;
        WriteHostFile(File(c.file), original);
    }
    EXPECT_NO_THROW(LoadMachine(folder)) << "every file is back as it was";
}

TEST_F(PersistenceErrorTest, MissingPiecesAreNamed)
{
    std::filesystem::remove(File("clock.txt"));
    EXPECT_EQ(LoadError(), "clock.txt: the file is missing");
    std::filesystem::remove(File("machine.txt"));
    EXPECT_EQ(LoadError(), m_folder + ": not a machine folder (it has no machine.txt)");
}

TEST_F(PersistenceErrorTest, TheTreeAndItsListMustAgree)
{
    std::filesystem::remove(File("drives/C/Windows/system32/drivers/qm.sys"));
    const std::string missing = LoadError();
    EXPECT_EQ(missing.compare(0, 10, "files.txt:"), 0) << missing;
    EXPECT_NE(missing.find("qm.sys is missing"), std::string::npos) << missing;
    WriteHostFile(File("drives/C/Windows/system32/drivers/qm.sys"), "MZ");

    std::filesystem::create_directories(File("drives/Q/stray"));
    EXPECT_EQ(LoadError(), "files.txt: drives/Q belongs to no drive or share of volumes.txt");
    std::filesystem::remove_all(File("drives/Q"));
    EXPECT_NO_THROW(LoadMachine(m_folder));
}

TEST_F(PersistenceErrorTest, FilesAddedByHandJoinTheMachine)
{
    std::filesystem::create_directories(File("drives/D/added/deeper"));
    WriteHostFile(File("drives/D/added/deeper/b.txt"), "bee");
    WriteHostFile(File("drives/D/added/a.txt"), "ay");
    WriteHostFile(File("drives/C/Windows/system32/drivers/new.sys"), "MZ!");
    std::unique_ptr<Machine> machine = LoadMachine(m_folder);

    auto added = machine->files.Find(u"D:\\added\\a.txt");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Contents(), (std::vector<unsigned char>{'a', 'y'}));
    EXPECT_EQ(added->lastWriteTime, machine->clock.SystemTime());
    EXPECT_TRUE(machine->files.Exists(u"D:\\ADDED\\deeper\\b.txt"));
    // After the listed files, in name order, with fresh indexes.
    const auto& drivers = machine->files.Find(u"C:\\Windows\\system32\\drivers")->Children();
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[0]->name, u"qm.sys");
    EXPECT_EQ(drivers[1]->name, u"new.sys");
    EXPECT_GT(drivers[1]->fileIndex, drivers[0]->fileIndex);

    // A name Windows refuses cannot join.
    WriteHostFile(File("drives/D/what?.txt"), "");
    const std::string refused = LoadError();
    EXPECT_NE(refused.find("has no name Windows accepts"), std::string::npos) << refused;
}

}  // namespace
