// The product's life on one machine, as the host application's setup and
// launcher drive it: install, reboot, installs that find everything current,
// updates, holders coming and going, uninstall and removal, each through the
// real process entry with the build's payload.
#include <gtest/gtest.h>

#include <windows.h>

#include "HostProgramImage.h"
#include "LifecycleTestSupport.h"
#include "app/ExitCodes.h"

namespace LifecycleTest {
namespace {

const char16_t kOtherProduct[] = u"5D0B8E2C71A94F3B86E1C0D7A2B9F415";
const char16_t kOtherProgram[] = u"C:\\Program Files\\Other\\other.exe";

class Lifecycle : public Fixture {
protected:
    // Both drivers are boot-start kernel drivers with their image in the
    // drivers directory.
    void ExpectDriverRegistration(const std::u16string& driver, const std::u16string& group,
                                  const std::u16string& displayName, const std::u16string& typeGuid)
    {
        SCOPED_TRACE(Narrow(driver));
        const winsim::ServiceConfig config = Config(driver);
        EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), config.type);
        EXPECT_EQ(DWORD(SERVICE_BOOT_START), config.start);
        EXPECT_EQ(DWORD(SERVICE_ERROR_NORMAL), config.errorControl);
        EXPECT_EQ(u"system32\\drivers\\" + driver + u".sys", config.imagePath);
        EXPECT_EQ(group, config.group);
        EXPECT_EQ(displayName, config.displayName);
        EXPECT_EQ(typeGuid, StringValue(ServiceKey(driver), u"TypeGuid"));
    }

    // Everything of the three components, present or gone.
    void ExpectComponentsPresent(bool present)
    {
        for (const char16_t* name : {kRemovalService, kSyncDriver, kEnvDriver}) {
            SCOPED_TRACE(Narrow(name));
            EXPECT_EQ(present, ServiceExists(name));
            EXPECT_EQ(present, HasKey(ServiceKey(name)));
        }
        EXPECT_EQ(present, machine.files.Exists(RemovalImage()));
        EXPECT_EQ(present, machine.files.Exists(DriverFile(kSyncDriver)));
        EXPECT_EQ(present, machine.files.Exists(DriverFile(kEnvDriver)));
        EXPECT_EQ(present, HasKey(EventSourceKey(u"Application", kRemovalService)));
        EXPECT_EQ(present, HasKey(EventSourceKey(u"System", kSyncDriver)));
        EXPECT_EQ(present, HasKey(EventSourceKey(u"System", kEnvDriver)));
    }

    // Another product installed on C: that holds both drivers.
    void AddOtherProduct()
    {
        machine.files.MakeFile(kOtherProgram, std::string("other"));
        RecordFileHolder(kSyncDriver, kOtherProduct, kOtherProgram);
        RecordFileHolder(kEnvDriver, kOtherProduct, kOtherProgram);
    }

    void ExpectOwnFileHolder(const std::u16string& driver, const std::u16string& program)
    {
        SCOPED_TRACE(Narrow(driver));
        EXPECT_EQ(1, DwordValue(ServiceKey(driver) + u"\\LifeTime", u"Auto"));
        EXPECT_EQ(0, DwordValue(HolderKey(driver, kUnique), u"Mode"));
        EXPECT_EQ(program, StringValue(HolderKey(driver, kUnique), u"File"));
        EXPECT_EQ(nullptr, FindValue(HolderKey(driver, kUnique), u"Time"));
    }
};

TEST_F(Lifecycle, FirstInstallPlacesEverythingAndWaitsForTheRebootOfTheBootDriver)
{
    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty());

    // The files are the payload's x64 images with the payload's time.
    const std::pair<std::u16string, std::u16string> files[] = {{kRemovalService, RemovalImage()},
                                                              {kSyncDriver, DriverFile(kSyncDriver)},
                                                              {kEnvDriver, DriverFile(kEnvDriver)}};
    for (const auto& file : files) {
        SCOPED_TRACE(Narrow(file.second));
        const FileState state = File(file.second);
        ASSERT_TRUE(state.exists);
        EXPECT_TRUE(state.contents == PayloadImage(file.first, kPlatformX64));
        EXPECT_EQ(kPayloadTime, state.creationTime);
        EXPECT_EQ(kPayloadTime, state.lastAccessTime);
        EXPECT_EQ(kPayloadTime, state.lastWriteTime);
    }

    ExpectDriverRegistration(kSyncDriver, u"Boot Bus Extender", u"Quillmarsh Synchronization Driver (tg5ohrxe)",
                             u"{4A9C2E71-8B35-4F0D-9E62-7C1B5D3A8F40}");
    ExpectDriverRegistration(kEnvDriver, u"", u"Quillmarsh Environment Driver (tv8ohrxe)",
                             u"{D2716B0E-5C4A-4E93-A18F-0B6E9C72D5A3}");

    const winsim::ServiceConfig removal = Config(kRemovalService);
    EXPECT_EQ(DWORD(SERVICE_WIN32_OWN_PROCESS), removal.type);
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), removal.start);
    EXPECT_EQ(u"%SystemRoot%\\system32\\tc4ohrxe.exe svc", removal.imagePath);
    EXPECT_EQ(u"LocalSystem", removal.objectName);
    EXPECT_EQ(u"Quillmarsh Drivers Auto Removal (tc4ohrxe)", removal.displayName);
    EXPECT_EQ(0u, removal.description.find(u"This service automatically uninstalls Quillmarsh drivers after "
                                           u"Quillmarsh is uninstalled."));
    EXPECT_EQ(u"{6E0F3B9D-27C8-4A51-B3D4-E85A10C6F972}", StringValue(ServiceKey(kRemovalService), u"TypeGuid"));

    EXPECT_EQ(u"%SystemRoot%\\system32\\drivers\\tg5ohrxe.sys",
              StringValue(EventSourceKey(u"System", kSyncDriver), u"EventMessageFile"));
    EXPECT_EQ(u"%SystemRoot%\\system32\\drivers\\tv8ohrxe.sys",
              StringValue(EventSourceKey(u"System", kEnvDriver), u"EventMessageFile"));
    EXPECT_EQ(u"%SystemRoot%\\system32\\tc4ohrxe.exe",
              StringValue(EventSourceKey(u"Application", kRemovalService), u"EventMessageFile"));

    // The environment driver runs now; the boot driver and the removal
    // service only from the next start, and nothing asked the service program.
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    EXPECT_EQ(nullptr, Loaded(kSyncDriver));
    EXPECT_EQ(DWORD(SERVICE_STOPPED), ServiceState(kRemovalService));
    EXPECT_TRUE(Records().processes.empty());

    ExpectOwnFileHolder(kSyncDriver, m_modulePath);
    ExpectOwnFileHolder(kEnvDriver, m_modulePath);

    // After the restart both drivers run in the packaged versions, and the
    // removal service ran, found this holder and left everything in place.
    machine.Reboot();
    EXPECT_EQ(Version(7, 5), RunningVersion(kSyncDriver));
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    ASSERT_NE(nullptr, machine.services.Runtime(kRemovalService));
    EXPECT_EQ(DWORD(SERVICE_STOPPED), ServiceState(kRemovalService));
    ExpectComponentsPresent(true);
}

TEST_F(Lifecycle, AnInstallBeforeTheRebootAsksForItAgainWithoutRewritingAnything)
{
    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    const std::vector<FileState> files = ComponentFiles();
    const std::string registry = RegistryText();
    // Current files are recognised as such (the boot driver's signature
    // included) without reading the payload.
    ReplaceProgramFile(DamagedProgramImage());
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_TRUE(files == ComponentFiles());
    EXPECT_EQ(registry, RegistryText());
}

TEST_F(Lifecycle, AnInstallAfterTheRebootFindsEverythingCurrentAndWritesNothing)
{
    InstallAndReboot();
    const std::vector<FileState> files = ComponentFiles();
    const std::string registry = RegistryText();
    const std::size_t processes = Records().processes.size();

    ReplaceProgramFile(DamagedProgramImage());
    EXPECT_EQ(0, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_TRUE(files == ComponentFiles());
    EXPECT_EQ(registry, RegistryText());
    EXPECT_EQ(processes, Records().processes.size());
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kSyncDriver));
}

TEST_F(Lifecycle, AnInstallRewritesComponentsOlderReleasesLeft)
{
    PlaceOlderRemovalService(2, 8);
    PlaceOlderDriver(kSyncDriver, 7, 4, DriverFile(kSyncDriver));
    PlaceOlderDriver(kEnvDriver, 3, 0, DriverFile(kEnvDriver));
    ASSERT_NE(PayloadImage(kEnvDriver, kPlatformX64), File(DriverFile(kEnvDriver)).contents);

    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_TRUE(File(RemovalImage()).contents == PayloadImage(kRemovalService, kPlatformX64));
    EXPECT_TRUE(File(DriverFile(kSyncDriver)).contents == PayloadImage(kSyncDriver, kPlatformX64));
    EXPECT_TRUE(File(DriverFile(kEnvDriver)).contents == PayloadImage(kEnvDriver, kPlatformX64));
    EXPECT_EQ(kPayloadTime, File(DriverFile(kEnvDriver)).lastWriteTime);
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    // The older release's records keep this holder; nothing else came in.
    ExpectOwnFileHolder(kSyncDriver, m_modulePath);
    EXPECT_EQ(std::vector<std::u16string>{kUnique}, Holders(kEnvDriver));

    machine.Reboot();
    EXPECT_EQ(Version(7, 5), RunningVersion(kSyncDriver));
    EXPECT_EQ(0, Run(u"/drv:install"));
}

TEST_F(Lifecycle, ARunningOutdatedEnvironmentDriverIsStoppedAndRestarted)
{
    // An earlier release kept its image elsewhere; that instance runs.
    const std::u16string oldImage = u"C:\\Program Files\\Quillmarsh\\old\\tv8ohrxe.sys";
    PlaceOlderDriver(kEnvDriver, 3, 0, oldImage);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), machine.services.Start(kEnvDriver, {}));
    ASSERT_EQ(Version(3, 0), RunningVersion(kEnvDriver));

    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(u"system32\\drivers\\tv8ohrxe.sys", Config(kEnvDriver).imagePath);
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    EXPECT_EQ(DriverFile(kEnvDriver), machine.services.Runtime(kEnvDriver)->image);
}

// Before Windows 10 a loaded driver does not hold its image: the new files
// are written at once, the environment driver restarts on its new image,
// and the boot driver runs its new one from the restart.
TEST_F(Lifecycle, AnUpdateOverOutdatedDriversThatRunTakesEffectAtOnceOrAtTheRestart)
{
    PlaceOlderRemovalService(2, 8);
    PlaceOlderDriver(kSyncDriver, 7, 4, DriverFile(kSyncDriver));
    PlaceOlderDriver(kEnvDriver, 3, 0, DriverFile(kEnvDriver));
    machine.Reboot();
    ASSERT_EQ(Version(7, 4), RunningVersion(kSyncDriver));
    ASSERT_EQ(Version(3, 0), RunningVersion(kEnvDriver));

    // An update is the normal case of a product release and must not end
    // in an error report.
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    EXPECT_EQ(Version(7, 4), RunningVersion(kSyncDriver));
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    machine.Reboot();
    EXPECT_EQ(Version(7, 5), RunningVersion(kSyncDriver));
    EXPECT_EQ(Version(3, 1), RunningVersion(kEnvDriver));
    EXPECT_TRUE(File(DriverFile(kSyncDriver)).contents == PayloadImage(kSyncDriver, kPlatformX64));
    EXPECT_EQ(0, Run(u"/drv:install"));
}

TEST_F(Lifecycle, AnotherHolderKeepsEverythingUntilTheLastOneUninstalls)
{
    InstallAndReboot();
    AddOtherProduct();

    EXPECT_EQ(ExitCode::PartlyRemoved, Run(u"/drv:uninstall"));
    EXPECT_TRUE(MessageBoxes().empty());
    ExpectComponentsPresent(true);
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));
    // This holder is gone, the other one stays; the service program was asked.
    EXPECT_EQ(std::vector<std::u16string>{kOtherProduct}, Holders(kSyncDriver));
    EXPECT_EQ(std::vector<std::u16string>{kOtherProduct}, Holders(kEnvDriver));
    EXPECT_EQ(1u, ProcessesStarted(u"\"" + RemovalImage() + u"\" can-remove-now"));

    // The other product leaves (its own uninstall takes its records); this
    // holder's uninstall is now the last one.
    machine.registry.FindKey(ServiceKey(kSyncDriver) + u"\\LifeTime")->RemoveSubkey(kOtherProduct);
    machine.registry.FindKey(ServiceKey(kEnvDriver) + u"\\LifeTime")->RemoveSubkey(kOtherProduct);
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:uninstall"));
    EXPECT_TRUE(MessageBoxes().empty());
    // The environment driver and the service are gone at once; the boot
    // driver is stopped and deleted by the restart.
    EXPECT_FALSE(ServiceExists(kEnvDriver));
    EXPECT_FALSE(machine.files.Exists(DriverFile(kEnvDriver)));
    EXPECT_FALSE(ServiceExists(kRemovalService));
    EXPECT_FALSE(machine.files.Exists(RemovalImage()));
    machine.Reboot();
    ExpectComponentsPresent(false);
    EXPECT_TRUE(machine.files.PendingOperations().empty());
    EXPECT_EQ(nullptr, Loaded(kSyncDriver));
    EXPECT_EQ(0, Run(u"/drv:uninstall"));
}

TEST_F(Lifecycle, StaleHoldersAreSweptByAnotherHoldersUninstall)
{
    InstallAndReboot();
    // A product whose program file was deleted without its uninstall, and
    // one on a removable medium that was last seen now.
    const char16_t gone[] = u"0A1B2C3D4E5F60718293A4B5C6D7E8F9";
    for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
        RecordFileHolder(driver, gone, u"C:\\Program Files\\Gone\\gone.exe");
        RecordTimeHolder(driver, kOtherProduct, machine.clock.SystemTime());
    }

    machine.clock.Advance(29 * kMillisecondsPerDay);
    EXPECT_EQ(ExitCode::PartlyRemoved, Run(u"/drv:uninstall"));
    EXPECT_EQ(std::vector<std::u16string>{kOtherProduct}, Holders(kSyncDriver));
    EXPECT_EQ(std::vector<std::u16string>{kOtherProduct}, Holders(kEnvDriver));
    ExpectComponentsPresent(true);

    // Thirty days after its last attach the removable holder is stale too.
    machine.clock.Advance(kMillisecondsPerDay + 1000);
    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:uninstall"));
    EXPECT_TRUE(MessageBoxes().empty());
    machine.Reboot();
    ExpectComponentsPresent(false);
}

TEST_F(Lifecycle, TwoCopiesOfTheProductShareItsHolderRecord)
{
    InstallAndReboot();
    const std::u16string second = u"C:\\Program Files\\Quillmarsh 2\\qmdrvinst.exe";

    EXPECT_EQ(0, RunAt(second, u"/drv:attach"));
    ExpectOwnFileHolder(kSyncDriver, second);
    ExpectOwnFileHolder(kEnvDriver, second);

    EXPECT_EQ(0, RunAt(second, u"/drv:detach"));
    EXPECT_TRUE(Holders(kSyncDriver).empty());
    EXPECT_TRUE(Holders(kEnvDriver).empty());
    // Detaching takes nothing away by itself.
    ExpectComponentsPresent(true);
    EXPECT_EQ(DWORD(SERVICE_RUNNING), ServiceState(kEnvDriver));

    // The first copy's launcher installs again: everything is current, the
    // reference is recorded anew, and "Auto" keeps its value.
    EXPECT_EQ(0, Run(u"/drv:install"));
    ExpectOwnFileHolder(kSyncDriver, m_modulePath);
    ExpectOwnFileHolder(kEnvDriver, m_modulePath);
    EXPECT_EQ(0, Run(u"/drv:attach"));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(Lifecycle, AHolderOnARemovableDriveIsKeptByTimeAndRemovedByTheServiceAfterThirtyDays)
{
    machine.files.AddDrive(u'E', winsim::DriveType::Removable);
    const std::u16string program = u"E:\\Quillmarsh\\qmdrvinst.exe";
    machine.files.MakeFile(program, Standins::HostProgramImage());
    m_modulePath = program;

    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
        SCOPED_TRACE(Narrow(driver));
        EXPECT_EQ(1, DwordValue(HolderKey(driver, kUnique), u"Mode"));
        EXPECT_EQ(nullptr, FindValue(HolderKey(driver, kUnique), u"File"));
        const winsim::Registry::Value* time = FindValue(HolderKey(driver, kUnique), u"Time");
        ASSERT_NE(nullptr, time);
        EXPECT_EQ(DWORD(REG_BINARY), time->type);
        ASSERT_EQ(8u, time->data.size());
    }
    machine.Reboot();
    ExpectComponentsPresent(true);

    // Each start of the application refreshes the time stamp.
    machine.clock.Advance(20 * kMillisecondsPerDay);
    EXPECT_EQ(0, Run(u"/drv:install"));
    Bytes now;
    for (int i = 0; i < 8; ++i) now.push_back(static_cast<unsigned char>(machine.clock.SystemTime() >> (8 * i)));
    EXPECT_EQ(now, FindValue(HolderKey(kEnvDriver, kUnique), u"Time")->data);

    machine.clock.Advance(25 * kMillisecondsPerDay);
    machine.Reboot();
    ExpectComponentsPresent(true);
    // Unseen for thirty days: the removal service takes the drivers and
    // itself away at the next start; the restart after that completes it.
    machine.clock.Advance(6 * kMillisecondsPerDay);
    machine.Reboot();
    machine.Reboot();
    ExpectComponentsPresent(false);
    EXPECT_EQ(nullptr, Loaded(kSyncDriver));
    EXPECT_EQ(nullptr, Loaded(kEnvDriver));
}

TEST_F(Lifecycle, AHolderOnANetworkShareIsKeptByTime)
{
    machine.files.AddShare(u"server", u"apps");
    m_modulePath = u"\\\\server\\apps\\Quillmarsh\\qmdrvinst.exe";
    machine.files.MakeFile(m_modulePath, Standins::HostProgramImage());

    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    EXPECT_EQ(1, DwordValue(HolderKey(kSyncDriver, kUnique), u"Mode"));
    EXPECT_EQ(1, DwordValue(HolderKey(kEnvDriver, kUnique), u"Mode"));
    EXPECT_EQ(nullptr, FindValue(HolderKey(kEnvDriver, kUnique), u"File"));
}

// A drive substituted onto a share is the share: its holder is kept by time,
// never by a file path that another holder's sweep would find missing.
TEST_F(Lifecycle, AHolderOnADriveSubstitutedOntoAShareIsKeptByTime)
{
    const std::u16string ownPath = m_modulePath;
    machine.files.AddShare(u"srv", u"sh");
    machine.files.MakeFile(u"\\\\srv\\sh\\Quillmarsh\\qmdrvinst.exe", Standins::HostProgramImage());
    machine.files.DefineDosDevice(u"S:", u"\\??\\UNC\\srv\\sh");
    m_modulePath = u"S:\\Quillmarsh\\qmdrvinst.exe";

    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
        SCOPED_TRACE(Narrow(driver));
        EXPECT_EQ(1, DwordValue(HolderKey(driver, kUnique), u"Mode"));
        EXPECT_NE(nullptr, FindValue(HolderKey(driver, kUnique), u"Time"));
        EXPECT_EQ(nullptr, FindValue(HolderKey(driver, kUnique), u"File"));
    }
    machine.Reboot();

    // Taken for another product's holder, the record outlives a sweep by
    // this product's uninstall for thirty days.
    for (const char16_t* driver : {kSyncDriver, kEnvDriver}) {
        const winsim::Registry::Value* time = FindValue(HolderKey(driver, kUnique), u"Time");
        ASSERT_NE(nullptr, time);
        std::uint64_t stamp = 0;
        for (std::size_t i = 0; i < time->data.size() && i < 8; ++i) {
            stamp |= static_cast<std::uint64_t>(time->data[i]) << (8 * i);
        }
        RecordTimeHolder(driver, kOtherProduct, stamp);
        ASSERT_TRUE(machine.registry.FindKey(ServiceKey(driver) + u"\\LifeTime")->RemoveSubkey(kUnique));
    }
    m_modulePath = ownPath;
    ASSERT_EQ(0, Run(u"/drv:install"));
    machine.clock.Advance(29 * kMillisecondsPerDay);
    EXPECT_EQ(ExitCode::PartlyRemoved, Run(u"/drv:uninstall"));
    EXPECT_EQ(std::vector<std::u16string>{kOtherProduct}, Holders(kSyncDriver));
    EXPECT_EQ(std::vector<std::u16string>{kOtherProduct}, Holders(kEnvDriver));
    ExpectComponentsPresent(true);
}

TEST_F(Lifecycle, AProgramFileDeletedWithoutUninstallLetsTheServiceRemoveEverything)
{
    InstallAndReboot();
    const std::shared_ptr<winsim::FileNode> program = machine.files.Find(m_modulePath);
    program->Parent()->Unlink(*program);
    machine.Reboot();
    machine.Reboot();
    ExpectComponentsPresent(false);
}

TEST_F(Lifecycle, RemoveTakesEverythingAwayWhateverHoldsIt)
{
    InstallAndReboot();
    AddOtherProduct();

    EXPECT_EQ(ExitCode::RebootNeeded, Run(u"/drv:remove"));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(0u, ProcessesStarted(u"can-remove-now"));
    EXPECT_FALSE(ServiceExists(kEnvDriver));
    machine.Reboot();
    ExpectComponentsPresent(false);
    EXPECT_EQ(0, Run(u"/drv:remove"));
}

TEST_F(Lifecycle, AWindows9xSystemIsRefusedAsUnsupported)
{
    machine.facts.platformId = winsim::PlatformId::Windows9x;
    SetSystem(winsim::ProcessorArchitecture::X86, 4, 90, 3000);
    const std::string registry = RegistryText();
    EXPECT_EQ(ExitCode::IncompatibleOs, Run(u"/drv:install"));
    EXPECT_TRUE(MessageBoxes().empty()) << LastMessageBoxText();
    EXPECT_EQ(registry, RegistryText());
    ExpectComponentsPresent(false);
}

TEST_F(Lifecycle, OnAMachineWithoutTheComponentsOnlyAttachIsAnError)
{
    const std::string registry = RegistryText();
    // None of these needs the payload.
    ReplaceProgramFile(DamagedProgramImage());
    EXPECT_EQ(0, Run(u"/drv:uninstall"));
    EXPECT_EQ(0, Run(u"/drv:remove"));
    EXPECT_EQ(0, Run(u"/drv:detach"));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(registry, RegistryText());

    // Attaching to drivers that are not there is reported.
    EXPECT_EQ(ExitCode::Failure, Run(u"/drv:attach"));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("ObjectNotFoundException")) << LastMessageBoxText();
    ExpectComponentsPresent(false);
}

}  // namespace
}  // namespace LifecycleTest
