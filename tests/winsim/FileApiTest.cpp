// winsim's file functions: names, sharing, deletion, reading and writing,
// searches, moves and the operations pending until the next boot.
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace {

class FileApiTest : public MachineTest {
protected:
    HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, DWORD flags = 0)
    {
        return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }

    std::string Contents(const char16_t* path)
    {
        std::vector<unsigned char> bytes = machine.files.Find(path)->Contents();
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(FileApiTest, NamesCompareWithoutCaseAndKeepTheirCase)
{
    machine.files.MakeFile(u"C:\\Data\\Report.TXT", "x");
    HANDLE file = Open(u"c:\\DATA\\report.txt", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(u"C:\\data\\*.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"Report.TXT");
    FindClose(search);

    // Creating under another case reaches the same file.
    file = Open(u"C:\\DATA\\REPORT.TXT", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(file);
    EXPECT_EQ(machine.files.Find(u"C:\\Data")->Children().size(), 1u);
}

TEST_F(FileApiTest, DispositionsAndTheirErrors)
{
    EXPECT_EQ(Open(u"C:\\new.txt", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(u"C:\\missing\\new.txt", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(u"C:\\bad|name.txt", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

    SetLastError(77);
    HANDLE created = Open(u"C:\\new.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(created);
    EXPECT_EQ(Open(u"C:\\new.txt", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(GetFileAttributesW(u"C:\\new.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    // Directories open only with backup semantics.
    EXPECT_EQ(Open(u"C:\\Windows", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE directory = Open(u"C:\\Windows", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_NE(directory, INVALID_HANDLE_VALUE);
    CloseHandle(directory);
}

TEST_F(FileApiTest, ShareModesDecideWhoMayOpen)
{
    machine.files.MakeFile(u"C:\\shared.bin", "x");
    HANDLE reader = Open(u"C:\\shared.bin", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE secondReader = Open(u"C:\\shared.bin", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(secondReader, INVALID_HANDLE_VALUE);
    // The readers do not share writing...
    EXPECT_EQ(Open(u"C:\\shared.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // ...and a new reader must share reading with them.
    EXPECT_EQ(Open(u"C:\\shared.bin", GENERIC_READ, 0), INVALID_HANDLE_VALUE);
    // An open for attributes only never conflicts.
    HANDLE attributes = Open(u"C:\\shared.bin", FILE_READ_ATTRIBUTES, 0);
    EXPECT_NE(attributes, INVALID_HANDLE_VALUE);
    CloseHandle(attributes);
    CloseHandle(reader);
    CloseHandle(secondReader);
    HANDLE writer = Open(u"C:\\shared.bin", GENERIC_WRITE, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

TEST_F(FileApiTest, DeletionWhileOpenWithDeleteSharingWaitsForTheLastHandle)
{
    machine.files.MakeFile(u"C:\\victim.txt", "x");
    HANDLE file = Open(u"C:\\victim.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(DeleteFileW(u"C:\\victim.txt"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\victim.txt"));
    EXPECT_EQ(Open(u"C:\\victim.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(file);
    EXPECT_FALSE(machine.files.Exists(u"C:\\victim.txt"));

    EXPECT_FALSE(DeleteFileW(u"C:\\victim.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(u"C:\\Windows"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // A file opened for deletion on close goes with its handle.
    HANDLE temporary = Open(u"C:\\scratch.tmp", GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(temporary, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(machine.files.Exists(u"C:\\scratch.tmp"));
    CloseHandle(temporary);
    EXPECT_FALSE(machine.files.Exists(u"C:\\scratch.tmp"));
}

TEST_F(FileApiTest, LoadedImagesCannotBeWrittenOrDeletedUntilUnloaded)
{
    const char16_t* image = u"C:\\Windows\\system32\\drivers\\qmenv.sys";
    machine.files.MakeFile(image, "MZ");
    ASSERT_TRUE(machine.files.LockImage(image));
    EXPECT_EQ(Open(image, GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE reader = Open(image, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_FALSE(DeleteFileW(image));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(machine.files.UnlockImage(image));
    EXPECT_TRUE(DeleteFileW(image));
}

TEST_F(FileApiTest, StandardUserIsDeniedChangesUnderTheWindowsDirectory)
{
    machine.facts.isAdministrator = false;
    machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\old.sys", "MZ");
    EXPECT_EQ(Open(u"C:\\Windows\\system32\\drivers\\new.sys", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileW(u"C:\\Windows\\system32\\drivers\\old.sys"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileExW(u"C:\\Windows\\system32\\drivers\\old.sys", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE reader = Open(u"C:\\Windows\\system32\\drivers\\old.sys", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    HANDLE elsewhere = Open(u"C:\\Program Files\\app.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_NE(elsewhere, INVALID_HANDLE_VALUE);
    CloseHandle(elsewhere);
}

TEST_F(FileApiTest, ReadWritePointerAndEndOfFile)
{
    HANDLE file = Open(u"C:\\io.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "world");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(count, 0u);  // at the end: success with nothing read

    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    CloseHandle(file);
    EXPECT_EQ(Contents(u"C:\\io.bin"), "hello");

    HANDLE reader = Open(u"C:\\io.bin", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    FILETIME time = {1, 1};
    EXPECT_FALSE(SetFileTime(reader, &time, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
}

TEST_F(FileApiTest, SizesBeyondThirtyTwoBits)
{
    machine.files.MakeFile(u"C:\\big.bin", "").size = 0xFFFFFFFFull;
    HANDLE file = Open(u"C:\\big.bin", GENERIC_READ, FILE_SHARE_READ);
    DWORD high = 7;
    SetLastError(99);
    EXPECT_EQ(GetFileSize(file, &high), 0xFFFFFFFFu);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(GetLastError(), 0u);  // tells the size from a failure
    machine.files.Find(u"C:\\big.bin")->size = 0x100000010ull;
    EXPECT_EQ(GetFileSize(file, &high), 0x10u);
    EXPECT_EQ(high, 1u);
    LONG moveHigh = 1;
    EXPECT_EQ(SetFilePointer(file, 8, &moveHigh, FILE_BEGIN), 8u);
    char byte = 'x';
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(file, &byte, 1, &count, nullptr));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(byte, 0);  // the sparse tail reads as zeros
    CloseHandle(file);
}

TEST_F(FileApiTest, TimesAreKeptAndZeroLeavesATime)
{
    HANDLE file = Open(u"C:\\t.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    FILETIME creation = {0x11111111, 0x01D00000};
    FILETIME zero = {0, 0};
    FILETIME write = {0x22222222, 0x01D10000};
    ASSERT_TRUE(SetFileTime(file, &creation, &zero, &write));
    FILETIME read[3];
    ASSERT_TRUE(GetFileTime(file, &read[0], &read[1], &read[2]));
    EXPECT_EQ(read[0].dwLowDateTime, creation.dwLowDateTime);
    EXPECT_EQ(read[1].dwHighDateTime, static_cast<DWORD>(machine.clock.SystemTime() >> 32));
    EXPECT_EQ(read[2].dwHighDateTime, write.dwHighDateTime);
    CloseHandle(file);
}

TEST_F(FileApiTest, SearchesMatchWildcardsAndListDotEntries)
{
    machine.files.MakeFile(u"C:\\s\\a1.sys", "");
    machine.files.MakeFile(u"C:\\s\\a22.sys", "");
    machine.files.MakeFile(u"C:\\s\\b1.dll", "");
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(u"C:\\s\\*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"a1.sys", u"a22.sys", u"b1.dll"}));
    FindClose(search);

    search = FindFirstFileW(u"C:\\s\\a?.SYS", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"a1.sys");
    EXPECT_FALSE(FindNextFileW(search, &data));
    // A search handle closes with FindClose, not CloseHandle.
    EXPECT_FALSE(CloseHandle(search));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FindClose(search));

    EXPECT_EQ(FindFirstFileW(u"C:\\s\\*.exe", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApiTest, HandlesCloseOnce)
{
    machine.files.MakeFile(u"C:\\h.bin", "");
    HANDLE file = Open(u"C:\\h.bin", GENERIC_READ, 0);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
    // The exclusive open is gone with the handle.
    HANDLE again = Open(u"C:\\h.bin", GENERIC_READ, 0);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(FileApiTest, MovesNowFollowTheRules)
{
    machine.files.MakeFile(u"C:\\a.txt", "a");
    machine.files.MakeFile(u"C:\\b.txt", "b");
    EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(machine.files.Exists(u"C:\\a.txt"));
    EXPECT_EQ(Contents(u"C:\\b.txt"), "a");

    machine.files.MakeDirectory(u"C:\\dir\\sub");
    EXPECT_FALSE(MoveFileExW(u"C:\\dir", u"C:\\dir\\sub\\dir", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    machine.files.AddDrive(u'D', winsim::DriveType::Fixed);
    EXPECT_FALSE(MoveFileExW(u"C:\\b.txt", u"D:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    ASSERT_TRUE(MoveFileExW(u"C:\\b.txt", u"D:\\b.txt", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(Contents(u"D:\\b.txt"), "a");
    EXPECT_FALSE(machine.files.Exists(u"C:\\b.txt"));
}

TEST_F(FileApiTest, PendingOperationsRunInOrderAtTheNextBoot)
{
    const char16_t* loaded = u"C:\\Windows\\system32\\drivers\\qmsync.sys";
    machine.files.MakeFile(loaded, "old");
    machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qmsync.new", "new");
    machine.files.MakeFile(u"C:\\stale.log", "");
    machine.files.LockImage(loaded);

    ASSERT_TRUE(MoveFileExW(loaded, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExW(u"C:\\Windows\\system32\\drivers\\qmsync.new", loaded,
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileExW(u"C:\\stale.log", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(machine.files.PendingFileRenameOperations(),
              (std::vector<std::u16string>{u"\\??\\C:\\Windows\\system32\\drivers\\qmsync.sys", u"",
                                           u"\\??\\C:\\Windows\\system32\\drivers\\qmsync.new",
                                           u"!\\??\\C:\\Windows\\system32\\drivers\\qmsync.sys",
                                           u"\\??\\C:\\stale.log", u""}));
    EXPECT_EQ(Contents(loaded), "old");

    machine.files.OnReboot();
    EXPECT_EQ(Contents(loaded), "new");
    EXPECT_FALSE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\qmsync.new"));
    EXPECT_FALSE(machine.files.Exists(u"C:\\stale.log"));
    EXPECT_FALSE(machine.files.IsImageInUse(loaded));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// The list is the Session Manager's registry value, as on Windows: a program
// that reads it sees the queued operations in their \??\ form, what it takes
// out of the value the boot does not run, the next delayed move appends to
// what it left, and the boot deletes the value.
TEST_F(FileApiTest, PendingOperationsAreTheSessionManagersRegistryValue)
{
    machine.files.MakeFile(u"C:\\a.txt", "a");
    machine.files.MakeFile(u"C:\\b.txt", "b");
    ASSERT_TRUE(MoveFileExW(u"C:\\a.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                           0, KEY_READ | KEY_SET_VALUE, &key));
    DWORD type = 0;
    BYTE data[64] = {};
    DWORD size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"PendingFileRenameOperations", nullptr, &type, data, &size));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // "\??\C:\a.txt", the empty target, the empty string that ends the list.
    const std::u16string expected = std::u16string(u"\\??\\C:\\a.txt") + u'\0' + u'\0' + u'\0';
    ASSERT_EQ(size, expected.size() * 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2), expected);

    // Another program's edit: the deletion of a.txt becomes one of b.txt.
    const std::u16string edited = std::u16string(u"\\??\\C:\\b.txt") + u'\0' + u'\0' + u'\0';
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                                            reinterpret_cast<const BYTE*>(edited.data()),
                                            static_cast<DWORD>(edited.size() * 2)));
    RegCloseKey(key);
    ASSERT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\c.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(machine.files.PendingFileRenameOperations(),
              (std::vector<std::u16string>{u"\\??\\C:\\b.txt", u"", u"\\??\\C:\\a.txt", u"\\??\\C:\\c.txt"}));

    machine.files.OnReboot();
    EXPECT_FALSE(machine.files.Exists(u"C:\\a.txt"));
    EXPECT_FALSE(machine.files.Exists(u"C:\\b.txt"));
    EXPECT_EQ(Contents(u"C:\\c.txt"), "a");
    EXPECT_FALSE(machine.registry.FindKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager")
                     ->FindValue(u"PendingFileRenameOperations"));
}

TEST_F(FileApiTest, DirectoriesAndCopies)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\d", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"C:\\d", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    machine.files.MakeFile(u"C:\\d\\f.txt", "copy me");
    EXPECT_FALSE(RemoveDirectoryW(u"C:\\d"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    ASSERT_TRUE(CopyFileW(u"C:\\d\\f.txt", u"C:\\g.txt", TRUE));
    EXPECT_EQ(Contents(u"C:\\g.txt"), "copy me");
    EXPECT_FALSE(CopyFileW(u"C:\\d\\f.txt", u"C:\\g.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\g.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CopyFileW(u"C:\\d\\f.txt", u"C:\\g.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\g.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(u"C:\\g.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(DeleteFileW(u"C:\\d\\f.txt"));
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\d"));
}

}  // namespace
