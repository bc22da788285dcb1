// The stand-in drivers on the simulated machine: loaded from the build's
// images by the service manager, answered through CreateFileW and
// DeviceIoControl as the installer talks to them.
#include <windows.h>

#include <winsim/Machine.h>
#include <winsim/Registry.h>

#include "StandinMachine.h"
#include "StandinModels.h"
#include "support/PeBuilder.h"

using namespace StandinTests;

namespace {

using TestSupport::PeBuilder;

const DWORD kSyncState = 0x92012400;
const DWORD kEnvState = 0x91012400;

std::vector<unsigned char> Words(std::initializer_list<std::uint32_t> words)
{
    std::vector<unsigned char> bytes;
    for (std::uint32_t word : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
    }
    return bytes;
}

// UTF-16LE with its NUL.
std::vector<unsigned char> Utf16(const std::u16string& text)
{
    return winsim::UnitBytes(text);
}

// The installer's attach message (16-byte header, the unique string, for a
// file-bound holder the file path).
std::vector<unsigned char> AttachMessage(DWORD mode, unsigned char automatic, const std::u16string& unique,
                                         const std::u16string& file = u"")
{
    const std::vector<unsigned char> uniqueBytes = Utf16(unique);
    const std::vector<unsigned char> fileBytes = mode == 0 ? Utf16(file) : std::vector<unsigned char>();
    std::vector<unsigned char> message = Words({mode});
    message.insert(message.end(), {automatic, 0, 0, 0, 16, 0, static_cast<unsigned char>(uniqueBytes.size()), 0,
                                   static_cast<unsigned char>(mode == 0 ? 16 : 0), 0,
                                   static_cast<unsigned char>(fileBytes.size()), 0});
    message.insert(message.end(), uniqueBytes.begin(), uniqueBytes.end());
    message.insert(message.end(), fileBytes.begin(), fileBytes.end());
    return message;
}

// The test program registered the models: every machine it makes has its own
// (switches set on one leave the others alone) and starts from the
// installer's file.
TEST(StandinModelsTest, EveryMachineHasItsOwnAndStartsFromTheInstallersFile)
{
    using Standins::StandinModels;
    winsim::Machine first;
    winsim::Machine second;
    EXPECT_EQ(first.process.ModulePath(), u"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe");
    EXPECT_EQ(first.process.CommandLine(), u"\"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe\"");
    StandinModels::Of(first).Settings(u"tv8ohrxe")->openRefusal = 0xE0000004;
    EXPECT_EQ(StandinModels::Of(second).Settings(u"tv8ohrxe")->openRefusal, 0u);
    EXPECT_NE(&StandinModels::Of(first), &StandinModels::Of(second));
}

using StandinDriverModelTest = StandinMachineTest;

TEST_F(StandinDriverModelTest, StateReplyComesFromTheLoadedImage)
{
    // x64: the images link for 5.2.
    InstallDriver(u"tg5ohrxe");
    InstallDriver(u"tv8ohrxe");
    ASSERT_EQ(StartService(u"tg5ohrxe"), 0u);
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    std::vector<unsigned char> reply;
    ASSERT_EQ(Control(u"tg5ohrxei", kSyncState, {}, &reply, 24), 0u);
    EXPECT_EQ(reply, Words({7, 5, 0, 5, 2, 0}));
    ASSERT_EQ(Control(u"tv8ohrxei", kEnvState, {}, &reply, 24), 0u);
    EXPECT_EQ(reply, Words({3, 1, 0, 5, 2, 0}));
    // The control code of the other driver, and any request to the main device, are not served.
    EXPECT_EQ(Control(u"tg5ohrxei", kEnvState, {}, &reply, 24), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(Control(u"tg5ohrxe", kSyncState, {}, &reply, 24), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    // A short buffer gets the first bytes and ERROR_MORE_DATA.
    EXPECT_EQ(Control(u"tg5ohrxei", kSyncState, {}, &reply, 10), static_cast<DWORD>(ERROR_MORE_DATA));
    std::vector<unsigned char> head = Words({7, 5, 0});
    head.resize(10);
    EXPECT_EQ(reply, head);
}

TEST_F(StandinDriverModelTest, X86ImagesLoadOnX86AndReportTheirOsVersion)
{
    MakeX86();
    InstallDriver(u"tg5ohrxe");
    ASSERT_EQ(StartService(u"tg5ohrxe"), 0u);
    std::vector<unsigned char> reply;
    ASSERT_EQ(Control(u"tg5ohrxei", kSyncState, {}, &reply, 24), 0u);
    EXPECT_EQ(reply, Words({7, 5, 0, 5, 0, 0}));
}

TEST_F(StandinDriverModelTest, ImagesOfAnotherMachineOrNoImageDoNotLoad)
{
    // The x86 driver on an x64 system, as an installer with the wrong payload would leave it.
    InstallDriver(u"tg5ohrxe", ReadImage("x86", "tg5ohrxe.sys"));
    EXPECT_EQ(StartService(u"tg5ohrxe"), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    InstallDriver(u"tv8ohrxe", Bytes{'n', 'o', 't', ' ', 'P', 'E'});
    EXPECT_EQ(StartService(u"tv8ohrxe"), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(machine.devices.Find(u"tg5ohrxei"), nullptr);
    EXPECT_EQ(machine.devices.Find(u"tv8ohrxe"), nullptr);
}

TEST_F(StandinDriverModelTest, AnotherVersionResourceGivesAnotherReply)
{
    // A newer debug build of the synchronization driver, linked for 6.1.
    PeBuilder builder(PeBuilder::Format::Pe32Plus);
    builder.SetMachine(PeBuilder::MachineAmd64).SetSubsystem(PeBuilder::SubsystemNative).SetOsVersion(6, 1);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(16, 0xC3)});
    PeBuilder::VersionInfo version;
    version.fileVersion = 0x0007000600020001ull;
    version.fileFlags = 0x9;
    version.fileType = 3;
    builder.AddVersionResource(version);
    InstallDriver(u"tg5ohrxe", builder.Bytes());
    ASSERT_EQ(StartService(u"tg5ohrxe"), 0u);
    std::vector<unsigned char> reply;
    ASSERT_EQ(Control(u"tg5ohrxei", kSyncState, {}, &reply, 24), 0u);
    EXPECT_EQ(reply, Words({7, 6, 9, 6, 1, 0}));
}

TEST_F(StandinDriverModelTest, KeepsTheHoldersOfAttachAndDetachMessages)
{
    InstallDriver(u"tv8ohrxe");
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    std::shared_ptr<Standins::StandinDriver> driver = standins.Loaded(u"tv8ohrxe");
    ASSERT_NE(driver, nullptr);

    // The installer's own example: unique "AB", time-bound, automatic.
    const std::vector<unsigned char> timeBound = AttachMessage(1, 1, u"AB");
    ASSERT_EQ(timeBound.size(), 22u);
    EXPECT_EQ(Control(u"tv8ohrxei", 0, timeBound, nullptr, 0), 0u);
    EXPECT_EQ(Control(u"tv8ohrxei", 0, AttachMessage(0, 0, u"CD", u"C:\\app\\q.exe"), nullptr, 0), 0u);
    ASSERT_EQ(driver->Holders().size(), 2u);
    EXPECT_EQ(driver->Holders()[0].unique, u"AB");
    EXPECT_EQ(driver->Holders()[0].mode, 1u);
    EXPECT_TRUE(driver->Holders()[0].automatic);
    EXPECT_EQ(driver->Holders()[1].file, u"C:\\app\\q.exe");
    EXPECT_FALSE(driver->Holders()[1].automatic);

    std::vector<unsigned char> count;
    ASSERT_EQ(Control(u"tv8ohrxei", driver->HolderCountCode(), {}, &count, 4), 0u);
    EXPECT_EQ(count, Words({2}));
    // Attaching again replaces the record; the detach message names the unique string only.
    EXPECT_EQ(Control(u"tv8ohrxei", 0, AttachMessage(1, 0, u"ab"), nullptr, 0), 0u);
    EXPECT_EQ(driver->Holders().size(), 2u);
    EXPECT_EQ(Control(u"tv8ohrxei", 0, Utf16(u"CD"), nullptr, 0), 0u);
    EXPECT_EQ(Control(u"tv8ohrxei", 0, Utf16(u"nobody"), nullptr, 0), 0u);
    ASSERT_EQ(driver->Holders().size(), 1u);
    EXPECT_EQ(driver->Holders()[0].unique, u"ab");

    // A time-bound holder counts for 30 days.
    machine.clock.Advance(29ull * 24 * 3600 * 1000);
    ASSERT_EQ(Control(u"tv8ohrxei", driver->HolderCountCode(), {}, &count, 4), 0u);
    EXPECT_EQ(count, Words({1}));
    machine.clock.SetSystemTime(machine.clock.SystemTime() + 2ull * 24 * 3600 * 10000000);
    ASSERT_EQ(Control(u"tv8ohrxei", driver->HolderCountCode(), {}, &count, 4), 0u);
    EXPECT_EQ(count, Words({0}));

    // Messages that do not add up are refused, and every message is kept as it came.
    std::vector<unsigned char> cut = AttachMessage(0, 1, u"EF", u"C:\\x");
    cut.pop_back();
    EXPECT_EQ(Control(u"tv8ohrxei", 0, cut, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::vector<unsigned char> noNul = Utf16(u"GH");
    noNul.resize(4);
    EXPECT_EQ(Control(u"tv8ohrxei", 0, noNul, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(driver->ReferenceMessages().size(), 7u);
    EXPECT_EQ(driver->ReferenceMessages()[0], timeBound);

    // The holders vanish with the driver.
    SERVICE_STATUS status;
    EXPECT_EQ(machine.services.Control(u"tv8ohrxe", SERVICE_CONTROL_STOP, &status), 0u);
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    EXPECT_TRUE(standins.Loaded(u"tv8ohrxe")->Holders().empty());
}

TEST_F(StandinDriverModelTest, MainDeviceRefusalsOfTheEnvironmentDriver)
{
    InstallDriver(u"tv8ohrxe");
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE first = CreateFileW(u"\\\\.\\tv8ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0x40000000, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // A second user of the main device conflicts; the control device stays open to all.
    EXPECT_EQ(CreateFileW(u"\\\\.\\tv8ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0xE0000003u);
    EXPECT_EQ(Control(u"tv8ohrxei", kEnvState, {}, nullptr, 24), 0u);
    CloseHandle(first);
    HANDLE again = CreateFileW(u"\\\\.\\tv8ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);

    // Safe mode, switched on by the test.
    standins.Settings(u"tv8ohrxe")->openRefusal = 0xE0000004;
    EXPECT_EQ(CreateFileW(u"\\\\.\\tv8ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0xE0000004u);
    standins.Settings(u"tv8ohrxe")->openRefusal = 0;

    // On a system older than the one the image was linked for (5.2), from its next load.
    machine.facts.majorVersion = 5;
    machine.facts.minorVersion = 1;
    SERVICE_STATUS status;
    ASSERT_EQ(machine.services.Control(u"tv8ohrxe", SERVICE_CONTROL_STOP, &status), 0u);
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    EXPECT_EQ(CreateFileW(u"\\\\.\\tv8ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0xE0000001u);
}

TEST_F(StandinDriverModelTest, TheSynchronizationDriverRefusesOnlyInSafeMode)
{
    InstallDriver(u"tg5ohrxe");
    ASSERT_EQ(StartService(u"tg5ohrxe"), 0u);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE first = CreateFileW(u"\\\\.\\tg5ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE second = CreateFileW(u"\\\\.\\tg5ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(first);
    CloseHandle(second);
    standins.Settings(u"TG5OHRXE")->openRefusal = 0xE0000004;
    EXPECT_EQ(CreateFileW(u"\\\\.\\tg5ohrxe", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0xE0000004u);
    EXPECT_EQ(standins.Settings(u"tc4ohrxe"), nullptr);
}

TEST_F(StandinDriverModelTest, AStopPendingStopWhenSwitchedOn)
{
    InstallDriver(u"tv8ohrxe", SERVICE_DEMAND_START);
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    standins.Settings(u"tv8ohrxe")->stopPending = true;
    SERVICE_STATUS status;
    machine.services.Control(u"tv8ohrxe", SERVICE_CONTROL_STOP, &status);
    EXPECT_EQ(machine.services.Status(u"tv8ohrxe").dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_NE(machine.devices.Find(u"tv8ohrxei"), nullptr);
    EXPECT_TRUE(machine.services.CompleteStop(u"tv8ohrxe"));
    EXPECT_EQ(machine.services.Status(u"tv8ohrxe").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(machine.devices.Find(u"tv8ohrxei"), nullptr);

    // Switched off, a stop unloads the driver at once.
    standins.Settings(u"tv8ohrxe")->stopPending = false;
    ASSERT_EQ(StartService(u"tv8ohrxe"), 0u);
    machine.services.Control(u"tv8ohrxe", SERVICE_CONTROL_STOP, &status);
    EXPECT_EQ(machine.services.Status(u"tv8ohrxe").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(machine.devices.Find(u"tv8ohrxe"), nullptr);
}

}  // namespace
