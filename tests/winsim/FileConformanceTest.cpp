// Rows of the Win32 conformance table on files, volumes and DOS devices.
// Each probe makes its own situation, calls the function as the probe
// program does, and answers the last error (0 for a success whose result
// was right) or a marker for a wrong result.
#include <windows.h>

#include <string>

#include "support/ConformanceRow.h"
#include "support/TestMachine.h"

namespace {

using TestSupport::kWrongResult;
using ConformanceRow = TestSupport::ConformanceRow<DWORD>;

winsim::Machine& Current()
{
    return winsim::CurrentMachine();
}

HANDLE OpenForReading(const char16_t* path, DWORD share)
{
    return CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

DWORD FindFirstFileMissingFile()
{
    WIN32_FIND_DATAW data;
    if (FindFirstFileW(u"C:\\Windows\\missing.txt", &data) != INVALID_HANDLE_VALUE) return kWrongResult;
    return GetLastError();
}

DWORD FindFirstFileMissingDirectory()
{
    WIN32_FIND_DATAW data;
    if (FindFirstFileW(u"C:\\missing\\file.txt", &data) != INVALID_HANDLE_VALUE) return kWrongResult;
    return GetLastError();
}

DWORD GetFileAttributesMissingDirectory()
{
    if (GetFileAttributesW(u"C:\\missing\\file.txt") != INVALID_FILE_ATTRIBUTES) return kWrongResult;
    return GetLastError();
}

DWORD CreateFileMissingDevice()
{
    if (CreateFileW(u"\\\\.\\NoSuchDevice", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) !=
        INVALID_HANDLE_VALUE) {
        return kWrongResult;
    }
    return GetLastError();
}

DWORD CreateFileOpenWithoutSharing()
{
    Current().files.MakeFile(u"C:\\data.bin", "bytes");
    HANDLE first = OpenForReading(u"C:\\data.bin", 0);
    if (first == INVALID_HANDLE_VALUE) return kWrongResult;
    HANDLE second = OpenForReading(u"C:\\data.bin", FILE_SHARE_READ);
    DWORD error = GetLastError();
    CloseHandle(first);
    return second == INVALID_HANDLE_VALUE ? error : kWrongResult;
}

DWORD CreateAlwaysOnExistingFile()
{
    Current().files.MakeFile(u"C:\\data.bin", "old contents");
    HANDLE file = CreateFileW(u"C:\\data.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kWrongResult;
    DWORD error = GetLastError();
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == 0 ? error : kWrongResult;
}

DWORD CreateAlwaysOnReadOnlyFile()
{
    Current().files.MakeFile(u"C:\\data.bin", "kept").attributes = FILE_ATTRIBUTE_READONLY;
    if (CreateFileW(u"C:\\data.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) != INVALID_HANDLE_VALUE) {
        return kWrongResult;
    }
    return GetLastError();  // Windows: 5 (Wine 8 succeeds)
}

DWORD DeleteReadOnlyFile()
{
    Current().files.MakeFile(u"C:\\data.bin", "kept").attributes = FILE_ATTRIBUTE_READONLY;
    if (DeleteFileW(u"C:\\data.bin")) return kWrongResult;
    return GetLastError();
}

DWORD DeleteFileOpenWithoutDeleteSharing()
{
    Current().files.MakeFile(u"C:\\data.bin", "kept");
    HANDLE file = OpenForReading(u"C:\\data.bin", FILE_SHARE_READ | FILE_SHARE_WRITE);
    BOOL deleted = DeleteFileW(u"C:\\data.bin");
    DWORD error = GetLastError();
    CloseHandle(file);
    return deleted ? kWrongResult : error;
}

DWORD DeleteImageOfLoadedDriver()
{
    Current().files.MakeFile(u"C:\\Windows\\system32\\drivers\\qmsync.sys", "MZ");
    Current().files.LockImage(u"C:\\Windows\\system32\\drivers\\qmsync.sys");
    if (DeleteFileW(u"C:\\Windows\\system32\\drivers\\qmsync.sys")) return kWrongResult;
    return GetLastError();
}

DWORD VolumePathOfSystemDirectory()
{
    WCHAR volume[MAX_PATH];
    if (!GetVolumePathNameW(u"C:\\windows\\system32", volume, MAX_PATH)) return GetLastError();
    return std::u16string(volume) == u"C:\\" ? 0 : kWrongResult;
}

DWORD DriveTypeOfFixedRoot()
{
    return GetDriveTypeW(u"C:\\") == DRIVE_FIXED ? 0 : kWrongResult;
}

DWORD DriveTypeOfLetterWithoutRoot()
{
    return GetDriveTypeW(u"Q:\\") == DRIVE_NO_ROOT_DIR ? 0 : kWrongResult;
}

DWORD QueryDosDeviceOfSystemDrive()
{
    WCHAR target[MAX_PATH];
    if (QueryDosDeviceW(u"C:", target, MAX_PATH) == 0) return GetLastError();
    return std::u16string(target) == u"\\Device\\HarddiskVolume1" ? 0 : kWrongResult;
}

DWORD QueryDosDeviceOfUnknownLetter()
{
    WCHAR target[MAX_PATH];
    if (QueryDosDeviceW(u"Q:", target, MAX_PATH) != 0) return kWrongResult;
    return GetLastError();
}

DWORD QueryDosDeviceOfSubstDrive()
{
    if (!DefineDosDeviceW(0, u"S:", u"C:\\windows")) return GetLastError();
    WCHAR target[MAX_PATH];
    if (QueryDosDeviceW(u"S:", target, MAX_PATH) == 0) return GetLastError();
    return std::u16string(target) == u"\\??\\C:\\windows" ? 0 : kWrongResult;
}

DWORD MoveFileDelayedDeletion()
{
    Current().files.MakeFile(u"C:\\old.sys", "MZ");
    if (!MoveFileExW(u"C:\\old.sys", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return GetLastError();
    if (!Current().files.Exists(u"C:\\old.sys")) return kWrongResult;
    Current().files.OnReboot();
    return Current().files.Exists(u"C:\\old.sys") ? kWrongResult : 0;
}

const ConformanceRow kRows[] = {
    {"FindFirstFileW", "file missing", FindFirstFileMissingFile, ERROR_FILE_NOT_FOUND},
    {"FindFirstFileW", "directory missing", FindFirstFileMissingDirectory, ERROR_PATH_NOT_FOUND},
    {"GetFileAttributesW", "directory missing", GetFileAttributesMissingDirectory, ERROR_PATH_NOT_FOUND},
    {"CreateFileW", "device name not present", CreateFileMissingDevice, ERROR_FILE_NOT_FOUND},
    {"CreateFileW", "file open elsewhere without sharing", CreateFileOpenWithoutSharing, ERROR_SHARING_VIOLATION},
    {"CreateFileW CREATE_ALWAYS", "existing file", CreateAlwaysOnExistingFile, ERROR_ALREADY_EXISTS},
    {"CreateFileW CREATE_ALWAYS", "existing read-only file", CreateAlwaysOnReadOnlyFile, ERROR_ACCESS_DENIED},
    {"DeleteFileW", "read-only file", DeleteReadOnlyFile, ERROR_ACCESS_DENIED},
    {"DeleteFileW", "open without delete sharing", DeleteFileOpenWithoutDeleteSharing, ERROR_SHARING_VIOLATION},
    {"DeleteFileW", "image of a loaded driver", DeleteImageOfLoadedDriver, ERROR_ACCESS_DENIED},
    {"GetVolumePathNameW", "C:\\windows\\system32", VolumePathOfSystemDirectory, 0},
    {"GetDriveTypeW", "C:\\", DriveTypeOfFixedRoot, 0},
    {"GetDriveTypeW", "a letter without a root", DriveTypeOfLetterWithoutRoot, 0},
    {"QueryDosDeviceW", "C:", QueryDosDeviceOfSystemDrive, 0},
    {"QueryDosDeviceW", "unknown letter", QueryDosDeviceOfUnknownLetter, ERROR_FILE_NOT_FOUND},
    {"QueryDosDeviceW", "SUBST drive", QueryDosDeviceOfSubstDrive, 0},
    {"MoveFileExW", "MOVEFILE_DELAY_UNTIL_REBOOT, null target", MoveFileDelayedDeletion, 0},
};

class FileConformanceTest : public MachineTest, public ::testing::WithParamInterface<ConformanceRow> {};

TEST_P(FileConformanceTest, MatchesWindows)
{
    TestSupport::ExpectMatchesWindows(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Win32, FileConformanceTest, ::testing::ValuesIn(kRows));

}  // namespace
