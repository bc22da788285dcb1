// Updates and removals over component files that are in use: running
// drivers and the running removal service, on Windows 7 (no loaded driver
// holds its image) and on Windows 10 (a driver started at run time holds its
// image until it unloads), and files another program holds open. However
// many times the host starts the installer before the restart, the restart
// ends with exactly the newest files, and a removal leaves nothing to come
// back.
#include <windows.h>

#include <string>

#include "LifecycleTestSupport.h"
#include "app/ExitCodes.h"

namespace {

using namespace LifecycleTest;

class FilesInUse : public Fixture, public ::testing::WithParamInterface<unsigned int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 10) {
            SetSystem(winsim::ProcessorArchitecture::X64, 10, 0, 19045);
        }
    }

    // An older release as it runs after a boot: both drivers loaded at boot
    // (the removal service ran at the boot and stopped, its work done). On
    // the host's last start the environment
    // driver was restarted, at run time: on Windows 10 its file now backs it.
    void OlderReleaseRunning()
    {
        PlaceOlderRemovalService(2, 8);
        PlaceOlderDriver(kSyncDriver, 7, 4, DriverFile(kSyncDriver));
        PlaceOlderDriver(kEnvDriver, 3, 0, DriverFile(kEnvDriver));
        machine.Reboot();
        SERVICE_STATUS status;
        ASSERT_EQ(DWORD(ERROR_SUCCESS), machine.services.Control(kEnvDriver, SERVICE_CONTROL_STOP, &status));
        ASSERT_EQ(DWORD(ERROR_SUCCESS), machine.services.Start(kEnvDriver, {}));
        ASSERT_EQ(Version(7, 4), RunningVersion(kSyncDriver));
        ASSERT_EQ(Version(3, 0), RunningVersion(kEnvDriver));
        ASSERT_EQ(GetParam() == 10, machine.files.IsImageInUse(DriverFile(kEnvDriver)));
    }

    std::vector<std::u16string> ComponentPaths() const
    {
        return {RemovalImage(), DriverFile(kSyncDriver), DriverFile(kEnvDriver)};
    }

    // The newest files in place and running, nothing left beside them and
    // nothing pending.
    void ExpectNewestAndNothingStray()
    {
        const std::uint32_t platform = kPlatformX64;
        EXPECT_TRUE(File(RemovalImage()).contents == PayloadImage(kRemovalService, platform));
        EXPECT_TRUE(File(DriverFile(kSyncDriver)).contents == PayloadImage(kSyncDriver, platform));
        EXPECT_TRUE(File(DriverFile(kEnvDriver)).contents == PayloadImage(kEnvDriver, platform));
        EXPECT_EQ(Version(7, 5), RunningVersion(kSyncDriver));
        EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
        ExpectNothingStray();
    }

    // At the restart the newest release takes over; an install then finds
    // everything current.
    void RestartAndExpectNewest()
    {
        machine.Reboot();
        ExpectNewestAndNothingStray();
        EXPECT_EQ(0, Run(u"/drv:install"));
        ExpectNewestAndNothingStray();
    }

    void ExpectNothingStray()
    {
        for (const std::u16string& path : ComponentPaths()) {
            SCOPED_TRACE(Narrow(path));
            EXPECT_FALSE(machine.files.Exists(path + u".new"));
            EXPECT_FALSE(machine.files.Exists(path + u".old"));
            EXPECT_FALSE(machine.files.Exists(path + u".old1"));
        }
        EXPECT_TRUE(machine.files.PendingOperations().empty());
    }

    void ExpectNothingLeft()
    {
        for (const std::u16string& path : ComponentPaths()) {
            SCOPED_TRACE(Narrow(path));
            EXPECT_FALSE(machine.files.Exists(path));
        }
        for (const char16_t* name : {kRemovalService, kSyncDriver, kEnvDriver}) {
            EXPECT_FALSE(ServiceExists(name)) << Narrow(name);
            EXPECT_FALSE(HasKey(ServiceKey(name))) << Narrow(name);
        }
        ExpectNothingStray();
    }
};

INSTANTIATE_TEST_SUITE_P(Windows, FilesInUse, ::testing::Values(6u, 10u),
                         [](const ::testing::TestParamInfo<unsigned int>& info) {
                             return info.param == 10 ? std::string("Windows10") : std::string("Windows7");
                         });

TEST_P(FilesInUse, AnUpdateOverARunningBootDriverRunsTheNewImageAfterTheRestart)
{
    OlderReleaseRunning();
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    // The files are the new ones at once; the environment driver restarts
    // on its new image now, the boot driver waits for the restart.
    EXPECT_TRUE(File(DriverFile(kSyncDriver)).contents == PayloadImage(kSyncDriver, kPlatformX64));
    EXPECT_TRUE(File(DriverFile(kEnvDriver)).contents == PayloadImage(kEnvDriver, kPlatformX64));
    EXPECT_TRUE(File(RemovalImage()).contents == PayloadImage(kRemovalService, kPlatformX64));
    EXPECT_EQ(Version(7, 4), RunningVersion(kSyncDriver));
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    RestartAndExpectNewest();
}

TEST_P(FilesInUse, ManyInstallsBeforeTheRestartEndLikeOne)
{
    OlderReleaseRunning();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
        EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    }
    RestartAndExpectNewest();
}

// Another program holds the file open without any sharing: not even a rename
// is allowed, so the new file waits beside it for the restart.
TEST_P(FilesInUse, AFileHeldOpenByAnotherProgramIsReplacedAtTheRestart)
{
    OlderReleaseRunning();
    ASSERT_TRUE(machine.files.OpenElsewhere(RemovalImage(), GENERIC_READ, 0));
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    EXPECT_TRUE(machine.files.Exists(RemovalImage() + u".new"));
    // The service starts after the replacement ran: on its new image.
    RestartAndExpectNewest();
}

TEST_P(FilesInUse, ARemovalCancelsAStagedReplacement)
{
    OlderReleaseRunning();
    ASSERT_TRUE(machine.files.OpenElsewhere(RemovalImage(), GENERIC_READ, 0));
    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    ASSERT_TRUE(machine.files.Exists(RemovalImage() + u".new"));
    ASSERT_TRUE(machine.files.CloseElsewhere(RemovalImage()));

    const int removed = Run(u"/drv:remove");
    EXPECT_TRUE(removed == 0 || removed == ExitCode::RebootNeeded) << removed;
    EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    machine.Reboot();
    machine.Reboot();
    ExpectNothingLeft();
}

TEST_P(FilesInUse, ARemovalOverImagesInUseFinishesAtTheRestart)
{
    OlderReleaseRunning();
    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    machine.Reboot();
    // The removal service's image and, while the other program keeps it
    // open, the environment driver's file cannot go now.
    ASSERT_TRUE(machine.files.OpenElsewhere(DriverFile(kEnvDriver), GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:remove"));
    EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    machine.Reboot();
    ExpectNothingLeft();
}

}  // namespace
