// What Windows allows on the file of an image in use, by Windows version and
// by how the image was loaded, and the order in which a boot loads drivers,
// runs the pending file operations and starts services. Every row goes
// through the Win32 API as the installer's calls do.
#include <windows.h>

#include <string>
#include <vector>

#include "ServiceTestSupport.h"

namespace {

const char16_t kDriverImage[] = u"C:\\Windows\\system32\\drivers\\qmprobe.sys";
const char16_t kProgramImage[] = u"C:\\Windows\\system32\\qmprobe.exe";

struct FileAnswers {
    DWORD deleteError;  // 0: deleted
    DWORD writeError;   // 0: opened for writing
    DWORD renameError;  // 0: renamed
};

class ImageInUseConformance : public ServiceTest {
protected:
    void SetWindows(unsigned int major, unsigned int minor)
    {
        machine.facts.majorVersion = major;
        machine.facts.minorVersion = minor;
    }

    // A driver service on the probe image, started by the service manager
    // now (at run time) or loaded at the next boot as a boot-start driver.
    void LoadDriver(bool atBoot)
    {
        DriverImage(u"qmprobe.sys");
        SC_HANDLE manager = Manager();
        SC_HANDLE service = CreateDriver(manager, u"qmprobe", u"system32\\drivers\\qmprobe.sys",
                                         atBoot ? SERVICE_BOOT_START : SERVICE_DEMAND_START);
        ASSERT_NE(service, nullptr);
        if (!atBoot) {
            ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        }
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        if (atBoot) {
            machine.Reboot();
        }
        ASSERT_EQ(DWORD(SERVICE_RUNNING), State(u"qmprobe"));
    }

    // Each answer on a fresh copy of the situation is not possible within
    // one test, so the three are tried in an order that keeps the file: the
    // write is tried (and undone by nothing: it is refused or truncates a
    // probe file), then the rename there and back, then the delete.
    FileAnswers TryFile(const std::u16string& path)
    {
        FileAnswers answers{};
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        answers.writeError = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        const std::u16string aside = path + u".old";
        if (MoveFileExW(path.c_str(), aside.c_str(), 0)) {
            answers.renameError = 0;
            EXPECT_TRUE(MoveFileExW(aside.c_str(), path.c_str(), 0)) << GetLastError();
        } else {
            answers.renameError = GetLastError();
        }
        answers.deleteError = DeleteFileW(path.c_str()) ? 0 : GetLastError();
        return answers;
    }

    void ExpectAnswers(const FileAnswers& answers, DWORD deleteError, DWORD writeError, DWORD renameError)
    {
        EXPECT_EQ(deleteError, answers.deleteError) << "DeleteFileW";
        EXPECT_EQ(writeError, answers.writeError) << "CreateFileW for writing";
        EXPECT_EQ(renameError, answers.renameError) << "MoveFileExW rename";
    }

    // A new file with these contents, renamed over the image at the next
    // boot as an installer stages a replacement.
    void ReplaceAtNextBoot(const char16_t* newFile, const char16_t* image, const std::string& contents)
    {
        machine.files.MakeFile(newFile, contents);
        ASSERT_TRUE(MoveFileExW(newFile, image, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING))
            << GetLastError();
    }

    // The image the probe service runs from; empty when it does not run.
    std::string LoadedImage() const
    {
        const winsim::ServiceRuntime* runtime = machine.services.Runtime(u"qmprobe");
        return runtime && runtime->loadedImage
                   ? std::string(runtime->loadedImage->data.begin(), runtime->loadedImage->data.end())
                   : std::string();
    }
};

TEST_F(ImageInUseConformance, BeforeWindows10ALoadedDriverDoesNotHoldItsImage)
{
    SetWindows(6, 1);
    LoadDriver(false);
    ExpectAnswers(TryFile(kDriverImage), 0, 0, 0);
}

TEST_F(ImageInUseConformance, FromWindows10ADriverStartedAtRunTimeHoldsItsImage)
{
    SetWindows(10, 0);
    LoadDriver(false);
    ExpectAnswers(TryFile(kDriverImage), ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, 0);
    // The hold ends with the driver.
    SERVICE_STATUS status;
    SC_HANDLE manager = Manager();
    SC_HANDLE service = OpenServiceW(manager, u"qmprobe", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_TRUE(DeleteFileW(kDriverImage)) << GetLastError();
}

TEST_F(ImageInUseConformance, FromWindows10ABootLoadedDriverStillDoesNotHoldItsImage)
{
    SetWindows(10, 0);
    LoadDriver(true);
    ExpectAnswers(TryFile(kDriverImage), 0, 0, 0);
}

TEST_F(ImageInUseConformance, ARenamedImageInUseStaysHeldUnderItsNewName)
{
    SetWindows(10, 0);
    LoadDriver(false);
    ASSERT_TRUE(MoveFileExW(kDriverImage, u"C:\\Windows\\system32\\drivers\\qmprobe.sys.old", 0)) << GetLastError();
    // The name is free for a new file at once; the old one is still the image.
    HANDLE file = CreateFileW(kDriverImage, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
    EXPECT_FALSE(DeleteFileW(u"C:\\Windows\\system32\\drivers\\qmprobe.sys.old"));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}

TEST_F(ImageInUseConformance, ARunningServiceProgramHoldsItsImageOnEveryVersion)
{
    for (unsigned int major : {5u, 6u, 10u}) {
        SCOPED_TRACE(major);
        machine.Reboot();
        SetWindows(major, 0);
        ProgramImage(kProgramImage);
        SC_HANDLE manager = Manager();
        SC_HANDLE service = CreateProgram(manager, u"qmprobe", kProgramImage);
        ASSERT_NE(service, nullptr) << GetLastError();
        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        ExpectAnswers(TryFile(kProgramImage), ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, 0);
        SERVICE_STATUS status;
        ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
        ASSERT_TRUE(DeleteService(service));
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
}

// Boot- and system-start drivers load before the session manager runs the
// pending renames; automatic services start after it.
TEST_F(ImageInUseConformance, ABootDriverReplacedByADelayedRenameLoadsTheNewImageOneBootLater)
{
    LoadDriver(true);
    ASSERT_NO_FATAL_FAILURE(ReplaceAtNextBoot(u"C:\\Windows\\system32\\drivers\\qmprobe.new", kDriverImage,
                                              "MZ new driver"));
    machine.Reboot();
    EXPECT_EQ("MZ driver", LoadedImage()) << "loaded before the rename ran";
    EXPECT_EQ(std::vector<unsigned char>({'M', 'Z', ' ', 'n', 'e', 'w', ' ', 'd', 'r', 'i', 'v', 'e', 'r'}),
              machine.files.Find(kDriverImage)->data);
    machine.Reboot();
    EXPECT_EQ("MZ new driver", LoadedImage());
}

TEST_F(ImageInUseConformance, AnAutomaticServiceStartsAfterThePendingRenames)
{
    ProgramImage(kProgramImage);
    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateProgram(manager, u"qmprobe", kProgramImage, SERVICE_AUTO_START);
    ASSERT_NE(service, nullptr) << GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    ASSERT_NO_FATAL_FAILURE(ReplaceAtNextBoot(u"C:\\Windows\\system32\\qmprobe.new", kProgramImage, "MZ new program"));
    machine.Reboot();
    EXPECT_EQ("MZ new program", LoadedImage());
}

// A service that a 32-bit program creates on 64-bit Windows is marked, and
// its image path is read through the 32-bit view: System32 is SysWOW64.
TEST_F(ImageInUseConformance, TheWow64MarkRedirectsAServiceImagePath)
{
    machine.process.bitness = 32;
    ProgramImage(u"C:\\Windows\\SysWOW64\\qmprobe.exe");
    machine.files.MakeFile(kProgramImage, "MZ native program");
    SC_HANDLE manager = Manager();
    SC_HANDLE service = CreateProgram(manager, u"qmprobe", kProgramImage);
    ASSERT_NE(service, nullptr) << GetLastError();
    ASSERT_NE(nullptr, ServiceKey(u"qmprobe")->FindValue(u"WOW64"));
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    EXPECT_EQ(u"C:\\Windows\\SysWOW64\\qmprobe.exe", machine.services.Runtime(u"qmprobe")->image);

    // Without the mark the path is the native one.
    SERVICE_STATUS status;
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(ServiceKey(u"qmprobe")->DeleteValue(u"WOW64"));
    machine.services.SetServiceProgram(u"qmprobe.exe", winsim::AlwaysProgram(std::make_shared<winsim::ScriptedServiceProgram>()));
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    EXPECT_EQ(kProgramImage, machine.services.Runtime(u"qmprobe")->image);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ImageInUseConformance, ASubstDriveOntoAShareIsAnNtUncTarget)
{
    machine.files.AddShare(u"srv", u"sh");
    machine.files.MakeFile(u"\\\\srv\\sh\\app\\file.txt", "on the share");
    ASSERT_TRUE(DefineDosDeviceW(0, u"S:", u"\\\\srv\\sh")) << GetLastError();
    WCHAR target[MAX_PATH];
    ASSERT_NE(0u, QueryDosDeviceW(u"S:", target, MAX_PATH)) << GetLastError();
    EXPECT_EQ(std::u16string(u"\\??\\UNC\\srv\\sh"), std::u16string(target));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"S:\\app\\file.txt")) << GetLastError();
    // Raw targets stay as written.
    ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"R:", u"\\Device\\Whatever"));
    ASSERT_NE(0u, QueryDosDeviceW(u"R:", target, MAX_PATH));
    EXPECT_EQ(std::u16string(u"\\Device\\Whatever"), std::u16string(target));
}

TEST_F(ImageInUseConformance, TwoDelayedMovesOfOneSourceAreBothQueued)
{
    machine.files.MakeFile(u"C:\\a.new", "new");
    ASSERT_TRUE(MoveFileExW(u"C:\\a.new", u"C:\\a.sys", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileExW(u"C:\\a.new", u"C:\\a.sys", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ((std::vector<std::u16string>{u"\\??\\C:\\a.new", u"!\\??\\C:\\a.sys", u"\\??\\C:\\a.new",
                                           u"!\\??\\C:\\a.sys"}),
              machine.files.PendingFileRenameOperations());
    machine.Reboot();
    // The first moves the file; the second finds nothing and is skipped.
    EXPECT_TRUE(machine.files.Exists(u"C:\\a.sys"));
    EXPECT_FALSE(machine.files.Exists(u"C:\\a.new"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

}  // namespace
