// winsim's path resolution: full paths, the current directory, SUBST
// drives, network shares, WOW64 redirection, volume paths and drive types.
#include <windows.h>

#include <string>

#include "support/TestMachine.h"

namespace {

class FilePathVolumeTest : public MachineTest {
protected:
    std::u16string FullPath(const char16_t* path)
    {
        WCHAR buffer[MAX_PATH];
        DWORD length = GetFullPathNameW(path, MAX_PATH, buffer, nullptr);
        return length == 0 || length >= MAX_PATH ? u"<failed>" : std::u16string(buffer, length);
    }

    bool Create(const char16_t* path)
    {
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(file);
        return true;
    }
};

TEST_F(FilePathVolumeTest, FullPathsFollowTheCurrentDirectoryAndDotParts)
{
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\system32"));
    EXPECT_EQ(FullPath(u"drivers\\..\\x.sys"), u"C:\\Windows\\system32\\x.sys");
    EXPECT_EQ(FullPath(u"\\Temp\\a"), u"C:\\Temp\\a");
    EXPECT_EQ(FullPath(u"C:y"), u"C:\\Windows\\system32\\y");
    EXPECT_EQ(FullPath(u"D:y"), u"D:\\y");
    EXPECT_EQ(FullPath(u"c:/a//b/./c/"), u"c:\\a\\b\\c\\");
    EXPECT_EQ(FullPath(u"C:\\a\\..\\..\\b"), u"C:\\b");
    EXPECT_EQ(FullPath(u"C:\\name. "), u"C:\\name");
    EXPECT_EQ(FullPath(u"\\\\srv\\share\\a\\..\\..\\b"), u"\\\\srv\\share\\b");
    EXPECT_EQ(FullPath(u"\\\\?\\C:\\a\\..\\b"), u"\\\\?\\C:\\a\\..\\b");
    EXPECT_EQ(FullPath(u"\\\\.\\C:\\a\\..\\b"), u"\\\\.\\C:\\b");

    // Too little room: the room needed, with the terminator.
    WCHAR small[4];
    EXPECT_EQ(GetFullPathNameW(u"C:\\abcdef", 4, small, nullptr), 10u);
    WCHAR buffer[MAX_PATH];
    LPWSTR filePart = nullptr;
    ASSERT_EQ(GetFullPathNameW(u"C:\\dir\\file.txt", MAX_PATH, buffer, &filePart), 15u);
    EXPECT_EQ(std::u16string(filePart), u"file.txt");

    // Relative opens start at the current directory.
    machine.files.MakeFile(u"C:\\Windows\\system32\\rel.txt", "");
    EXPECT_NE(GetFileAttributesW(u"rel.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Windows\\system32\\rel.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(FilePathVolumeTest, SubstDrivesNestAndGoAwayOnRemovalAndReboot)
{
    machine.files.MakeDirectory(u"C:\\data\\inner");
    ASSERT_TRUE(DefineDosDeviceW(0, u"S:", u"C:\\data"));
    ASSERT_TRUE(DefineDosDeviceW(0, u"T:", u"S:\\inner"));
    ASSERT_TRUE(Create(u"T:\\x.txt"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\data\\inner\\x.txt"));
    EXPECT_EQ(GetDriveTypeW(u"T:\\"), static_cast<UINT>(DRIVE_FIXED));

    // A second definition stacks on the first; removing it uncovers it.
    ASSERT_TRUE(DefineDosDeviceW(0, u"S:", u"C:\\Windows"));
    WCHAR targets[MAX_PATH];
    DWORD stored = QueryDosDeviceW(u"S:", targets, MAX_PATH);
    EXPECT_EQ(std::u16string(targets, stored), std::u16string(u"\\??\\C:\\Windows\0\\??\\C:\\data\0\0", 28));
    ASSERT_TRUE(DefineDosDeviceW(DDD_REMOVE_DEFINITION, u"S:", nullptr));
    ASSERT_NE(QueryDosDeviceW(u"S:", targets, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(targets), u"\\??\\C:\\data");
    EXPECT_EQ(QueryDosDeviceW(u"S:", targets, 5), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // An exact removal takes only the definition it names.
    EXPECT_FALSE(DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, u"S:", u"C:\\dat"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    WCHAR all[1024];
    DWORD listed = QueryDosDeviceW(nullptr, all, 1024);
    ASSERT_NE(listed, 0u);
    EXPECT_NE(std::u16string(all, listed).find(std::u16string(u"\0S:\0", 4)), std::u16string::npos);

    // A loop of definitions leads nowhere instead of for ever.
    ASSERT_TRUE(DefineDosDeviceW(0, u"U:", u"V:\\"));
    ASSERT_TRUE(DefineDosDeviceW(0, u"V:", u"U:\\"));
    EXPECT_EQ(GetFileAttributesW(u"U:\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    machine.files.OnReboot();
    EXPECT_EQ(QueryDosDeviceW(u"T:", targets, MAX_PATH), 0u);
    ASSERT_NE(QueryDosDeviceW(u"C:", targets, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(targets), u"\\Device\\HarddiskVolume1");
}

TEST_F(FilePathVolumeTest, NetworkSharesAnswerUncPathsAndTheirLetter)
{
    machine.files.AddShare(u"srv", u"share", u'Z');
    ASSERT_TRUE(Create(u"\\\\SRV\\Share\\f.txt"));
    EXPECT_NE(GetFileAttributesW(u"Z:\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetDriveTypeW(u"Z:\\"), static_cast<UINT>(DRIVE_REMOTE));
    EXPECT_EQ(GetDriveTypeW(u"\\\\srv\\share\\"), static_cast<UINT>(DRIVE_REMOTE));
    EXPECT_EQ(GetFileAttributesW(u"\\\\srv\\other\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NET_NAME));
    EXPECT_EQ(GetFileAttributesW(u"\\\\nobody\\share\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));

    WCHAR volume[MAX_PATH];
    ASSERT_TRUE(GetVolumePathNameW(u"\\\\srv\\share\\dir\\f.txt", volume, MAX_PATH));
    EXPECT_EQ(std::u16string(volume), u"\\\\srv\\share\\");
}

TEST_F(FilePathVolumeTest, DriveTypesOfEveryKindOfVolume)
{
    machine.files.AddDrive(u'E', winsim::DriveType::CdRom);
    machine.files.AddDrive(u'F', winsim::DriveType::Removable);
    machine.files.AddDrive(u'R', winsim::DriveType::RamDisk);
    machine.files.AddDrive(u'N', winsim::DriveType::NoRootDir);
    EXPECT_EQ(GetDriveTypeW(u"E:\\"), static_cast<UINT>(DRIVE_CDROM));
    EXPECT_EQ(GetDriveTypeW(u"F:"), static_cast<UINT>(DRIVE_REMOVABLE));
    EXPECT_EQ(GetDriveTypeW(u"R:\\"), static_cast<UINT>(DRIVE_RAMDISK));
    EXPECT_EQ(GetDriveTypeW(u"N:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveTypeW(u"C:\\Windows\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveTypeW(nullptr), static_cast<UINT>(DRIVE_FIXED));
    WCHAR target[MAX_PATH];
    ASSERT_NE(QueryDosDeviceW(u"E:", target, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(target), u"\\Device\\CdRom0");

    WCHAR volume[4];
    EXPECT_FALSE(GetVolumePathNameW(u"C:\\Windows", volume, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    ASSERT_TRUE(GetVolumePathNameW(u"E:\\setup.exe", volume, 4));
    EXPECT_EQ(std::u16string(volume), u"E:\\");
}

TEST_F(FilePathVolumeTest, Wow64RedirectsSystem32ExceptWhereWindowsExempts)
{
    machine.process.bitness = 32;
    machine.files.MakeDirectory(u"C:\\Windows\\SysWOW64\\drivers");
    machine.files.MakeDirectory(u"C:\\Windows\\system32\\drivers\\etc");
    ASSERT_TRUE(Create(u"C:\\Windows\\System32\\drivers\\a.sys"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\Windows\\SysWOW64\\drivers\\a.sys"));
    EXPECT_FALSE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\a.sys"));
    ASSERT_TRUE(Create(u"C:\\Windows\\system32\\drivers\\etc\\hosts"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\etc\\hosts"));

    machine.process.fsRedirectionDisabled = true;
    ASSERT_TRUE(Create(u"C:\\Windows\\system32\\drivers\\b.sys"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\b.sys"));

    // A 64-bit process is never redirected; nor is \\?\.
    machine.process.fsRedirectionDisabled = false;
    ASSERT_TRUE(Create(u"\\\\?\\C:\\Windows\\system32\\drivers\\c.sys"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\c.sys"));
    machine.process.bitness = 64;
    ASSERT_TRUE(Create(u"C:\\Windows\\system32\\drivers\\d.sys"));
    EXPECT_TRUE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\d.sys"));
}

}  // namespace
