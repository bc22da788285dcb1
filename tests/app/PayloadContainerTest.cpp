// The payload containers on a simulated machine whose program file carries an
// overlay written by the test: entry layout, lookups by name, the native
// platform code, the extractor's one-entry cache, and the version rules.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OverlayReaderSupport.h"
#include "app/ComponentContainers.h"
#include "app/DriverInstaller.h"
#include "app/OverlayExtractor.h"
#include "base/LMessageException.h"
#include "base/SystemErrorException.h"
#include "support/AppTest.h"

using DriverManagement::BaseBinaryContainer;
using DriverManagement::BaseException;
using DriverManagement::BaseModuleContainer;
using DriverManagement::BasePeModuleContainer;
using DriverManagement::ProjectSpecific::EnvDriver03Container;
using DriverManagement::ProjectSpecific::OverlayExtractor;
using DriverManagement::ProjectSpecific::RemovalService02Container;
using DriverManagement::ProjectSpecific::SyncDriver07Container;
using LCommon::System::Manager;
using OverlayTests::Bytes;
using OverlayTests::CraftedEntry;

namespace {

const std::u16string kModulePath = u"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe";
const uint32_t kX86 = 0;
const uint32_t kX64 = 9;
// All bits set: any version.
const unsigned long long kAnyOsVersion = 0xFFFFFFFFFFFFFFFFull;

// A payload entry: the file time little-endian, then the file.
Bytes PayloadEntry(unsigned long long time, const Bytes& file)
{
    Bytes entry;
    for (int i = 0; i < 8; ++i) {
        entry.push_back(static_cast<uint8_t>(time >> (8 * i)));
    }
    entry.insert(entry.end(), file.begin(), file.end());
    return entry;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

class PayloadContainerTest : public TestSupport::AppTest {
protected:
    void TearDown() override
    {
        if (m_created) {
            DriverInstaller::DeleteInstance();
        }
        AppTest::TearDown();
    }

    void WriteProgram(const std::u16string& path, const std::vector<CraftedEntry>& entries)
    {
        machine.files.MakeFile(path, OverlayTests::WithOverlay(OverlayTests::CraftOverlay(entries, true)));
    }

    // The installer as the dispatcher creates it, its own file carrying these entries.
    void CreateInstaller(const std::vector<CraftedEntry>& entries)
    {
        WriteProgram(kModulePath, entries);
        CreateInstaller();
    }

    void CreateInstaller()
    {
        machine.process.SetModulePath(kModulePath);
        DriverInstaller::CreateInstance();
        m_created = true;
    }

    // Restarts the library on another machine and process type.
    void SetPlatform(winsim::ProcessorArchitecture architecture, unsigned int bitness)
    {
        machine.facts.architecture = architecture;
        machine.facts.majorVersion = 5;
        machine.facts.minorVersion = 2;
        machine.facts.ApplyVersionDefaults();
        machine.process.bitness = bitness;
        StartLibrary();
    }

    // Binds the installer's overlay to another file, as if the program's own
    // file had changed; a container that reads again sees that file.
    void Rebind(const std::u16string& path)
    {
        DriverInstaller::Instance().GetOverlayManager().SetSource(LUnicodeString(path.c_str()), kX64, 0);
    }

private:
    bool m_created = false;
};

template <class T>
LPtrRef<T> Make()
{
    return LPtrRef<T>(new T());
}

Bytes BodyOf(BaseBinaryContainer& container)
{
    return OverlayTests::ToBytes(container.GetBody());
}

TEST_F(PayloadContainerTest, EachContainerReadsItsEntryByName)
{
    const Bytes sync = OverlayTests::Compressible(5000, 7);
    CreateInstaller({
        OverlayTests::RawEntry(u"tc4ohrxe", kX64, 0, PayloadEntry(0x01D9A2B3C4D5E6F7ull, Text("removal program"))),
        OverlayTests::ZlibEntry(u"tg5ohrxe", kX64, 0, PayloadEntry(0x0102030405060708ull, sync)),
        OverlayTests::RawEntry(u"tv8ohrxe", kX86, 0, PayloadEntry(1, Text("x86 environment driver"))),
        OverlayTests::RawEntry(u"tv8ohrxe", kX64, 0, PayloadEntry(0x8000000000000001ull, Text("environment driver"))),
    });

    LPtrRef<RemovalService02Container> removal = Make<RemovalService02Container>();
    EXPECT_EQ(BodyOf(*removal), Text("removal program"));
    EXPECT_EQ(removal->GetTime(), 0x01D9A2B3C4D5E6F7ull);

    LPtrRef<SyncDriver07Container> syncContainer = Make<SyncDriver07Container>();
    EXPECT_EQ(BodyOf(*syncContainer), sync);
    EXPECT_EQ(syncContainer->GetTime(), 0x0102030405060708ull);

    LPtrRef<EnvDriver03Container> env = Make<EnvDriver03Container>();
    EXPECT_EQ(BodyOf(*env), Text("environment driver"));
    EXPECT_EQ(env->GetTime(), 0x8000000000000001ull);

    // ExtractBinary is the whole entry, time stamp included.
    EXPECT_EQ(OverlayTests::ToBytes(env->ExtractBinary()),
              PayloadEntry(0x8000000000000001ull, Text("environment driver")));
}

TEST_F(PayloadContainerTest, ShortEntriesYieldNoFile)
{
    CreateInstaller({
        OverlayTests::RawEntry(u"tg5ohrxe", kX64, 0, PayloadEntry(0x0123456789ABCDEFull, {})),
        OverlayTests::RawEntry(u"tv8ohrxe", kX64, 0, Bytes{1, 2, 3, 4, 5, 6, 7}),
        OverlayTests::RawEntry(u"tc4ohrxe", kX64, 0, PayloadEntry(5, Bytes{0x42})),
    });

    // Exactly 8 bytes: a time, but no body.
    LPtrRef<SyncDriver07Container> timeOnly = Make<SyncDriver07Container>();
    EXPECT_EQ(timeOnly->GetTime(), 0x0123456789ABCDEFull);
    OverlayTests::Failure body = OverlayTests::FailureOf([&] { timeOnly->GetBody(); });
    EXPECT_EQ(body.type, "class DriverManagement::BaseBinaryContainer::InvalidBinaryException");
    EXPECT_EQ(body.signature, "class LBuffer __cdecl DriverManagement::ProjectSpecific::FileContainer::GetBody(void)");
    EXPECT_EQ(body.line, 101);

    // Fewer than 8 bytes: neither.
    LPtrRef<EnvDriver03Container> tooShort = Make<EnvDriver03Container>();
    OverlayTests::Failure time = OverlayTests::FailureOf([&] { tooShort->GetTime(); });
    EXPECT_EQ(time.type, "class DriverManagement::BaseBinaryContainer::InvalidBinaryException");
    EXPECT_EQ(time.signature,
              "unsigned __int64 __cdecl DriverManagement::ProjectSpecific::FileContainer::GetTime(void)");
    EXPECT_EQ(time.line, 112);
    EXPECT_EQ(OverlayTests::FailureOf([&] { tooShort->GetBody(); }).line, 101);

    // One byte past the time is the smallest file.
    LPtrRef<RemovalService02Container> oneByte = Make<RemovalService02Container>();
    EXPECT_EQ(BodyOf(*oneByte), Bytes{0x42});
    EXPECT_EQ(oneByte->GetTime(), 5u);
}

TEST_F(PayloadContainerTest, MissingEntryIsBinaryNotFoundWithTheExtractorsCause)
{
    CreateInstaller({
        OverlayTests::RawEntry(u"tg5ohrxe", kX86, 0, PayloadEntry(1, Text("x86 only"))),
        OverlayTests::RawEntry(u"tv8ohrxe", kX64, 1, PayloadEntry(1, Text("language 1 only"))),
        OverlayTests::RawEntry(u"TC4OHRXE", kX64, 0, PayloadEntry(1, Text("names are exact"))),
    });

    // No entry for the platform, for language 0, for the exact name.
    std::vector<LPtrRef<BasePeModuleContainer>> containers = {
        LPtrRef<BasePeModuleContainer>(Make<SyncDriver07Container>()),
        LPtrRef<BasePeModuleContainer>(Make<EnvDriver03Container>()),
        LPtrRef<BasePeModuleContainer>(Make<RemovalService02Container>()),
    };
    for (const LPtrRef<BasePeModuleContainer>& container : containers) {
        try {
            container->GetTime();
            ADD_FAILURE() << "no exception";
        } catch (const BaseBinaryContainer::BinaryNotFoundException& notFound) {
            EXPECT_STREQ(notFound.GetSignature(), "class LBuffer __cdecl "
                                                  "DriverManagement::ProjectSpecific::BinaryContainer::ExtractByName("
                                                  "class LUnicodeString)");
            EXPECT_EQ(notFound.GetLine(), 88);
            const auto* cause = dynamic_cast<const OverlayExtractor::NotFoundException*>(notFound.GetCause());
            ASSERT_NE(cause, nullptr);
            EXPECT_STREQ(cause->GetSignature(), "class LBuffer __cdecl "
                                                "DriverManagement::ProjectSpecific::OverlayExtractor::Get(class "
                                                "LUnicodeString)");
            EXPECT_EQ(cause->GetLine(), 58);
            EXPECT_NE(dynamic_cast<const OverlayManager::NotFound*>(cause->GetCause()), nullptr);
        }
    }
}

TEST_F(PayloadContainerTest, ContainerReadsItsStreamOnceAndKeepsItsOwnCache)
{
    CreateInstaller({OverlayTests::ZlibEntry(u"tg5ohrxe", kX64, 0,
                                             PayloadEntry(77, OverlayTests::Compressible(3000, 3)))});
    LPtrRef<SyncDriver07Container> first = Make<SyncDriver07Container>();
    EXPECT_EQ(first->GetTime(), 77u);

    // The program file is gone: what was read stays served, what was not
    // read must come from the file.
    Rebind(u"C:\\missing\\qmdrvinst.exe");
    EXPECT_EQ(BodyOf(*first), OverlayTests::Compressible(3000, 3));
    EXPECT_EQ(first->GetTime(), 77u);

    LPtrRef<SyncDriver07Container> second = Make<SyncDriver07Container>();
    OverlayTests::Failure unread = OverlayTests::FailureOf([&] { second->GetBody(); });
    EXPECT_TRUE(unread.raised);
    EXPECT_EQ(unread.type, "class LFileMapping::Exception");
}

TEST_F(PayloadContainerTest, ExtractorKeepsOneEntryAndComparesNamesExactly)
{
    CreateInstaller({
        OverlayTests::RawEntry(u"a", kX64, 0, Text("first a")),
        OverlayTests::RawEntry(u"ab", kX64, 0, Text("first ab")),
    });
    const std::u16string second = u"C:\\second.exe";
    WriteProgram(second, {
                             OverlayTests::RawEntry(u"a", kX64, 0, Text("second a")),
                             OverlayTests::RawEntry(u"ab", kX64, 0, Text("second ab")),
                         });

    LPtrRef<OverlayExtractor> extractor = Make<OverlayExtractor>();
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"a")), Text("first a"));
    Rebind(second);
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"a")), Text("first a"));
    // A longer name sharing the prefix is another entry.
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"ab")), Text("second ab"));
    // The cache held one entry: the first name is read again.
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"a")), Text("second a"));
}

TEST_F(PayloadContainerTest, FormatAndFileErrorsPassUnchangedAndLeaveTheCache)
{
    CreateInstaller({OverlayTests::RawEntry(u"a", kX64, 0, Text("cached"))});
    Bytes damaged =
        OverlayTests::WithOverlay(OverlayTests::CraftOverlay({OverlayTests::RawEntry(u"b", kX64, 0, Text("b"))}, true));
    damaged[OverlayTests::PlainPeOverlayStart] ^= 0xFF;
    machine.files.MakeFile(u"C:\\damaged.exe", damaged);

    LPtrRef<OverlayExtractor> extractor = Make<OverlayExtractor>();
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"a")), Text("cached"));

    Rebind(u"C:\\damaged.exe");
    OverlayTests::Failure format = OverlayTests::FailureOf([&] { extractor->Get(u"b"); });
    EXPECT_EQ(format.message, "Signature does not match");
    EXPECT_EQ(format.type.find("NotFound"), std::string::npos) << format.type;
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"a")), Text("cached"));

    // Through a container the failure is still the reader's, outside the
    // driver-management family, so the command does not report it.
    LPtrRef<EnvDriver03Container> env = Make<EnvDriver03Container>();
    EXPECT_EQ(OverlayTests::FailureOf([&] { env->GetBody(); }).message, "Signature does not match");
    bool inFamily = false;
    try {
        env->GetTime();
    } catch (const BaseException&) {
        inFamily = true;
    } catch (const LBaseException&) {
    }
    EXPECT_FALSE(inFamily);

    Rebind(u"C:\\nowhere.exe");
    OverlayTests::Failure missingFile = OverlayTests::FailureOf([&] { extractor->Get(u"b"); });
    EXPECT_EQ(missingFile.type, "class LFileMapping::Exception");
    EXPECT_EQ(OverlayTests::ToBytes(extractor->Get(u"a")), Text("cached"));
}

TEST_F(PayloadContainerTest, VersionRulesOnX64ReadNothing)
{
    // No program file at all: the rules are constants.
    CreateInstaller();
    LPtrRef<SyncDriver07Container> sync = Make<SyncDriver07Container>();
    LPtrRef<EnvDriver03Container> env = Make<EnvDriver03Container>();
    LPtrRef<RemovalService02Container> removal = Make<RemovalService02Container>();

    EXPECT_EQ(sync->GetVersion(), 0x0007000500000000ull);
    EXPECT_EQ(env->GetVersion(), 0x0003000100000000ull);
    EXPECT_EQ(removal->GetVersion(), 0x0002000900000000ull);

    EXPECT_EQ(sync->GetBuildType(), BaseModuleContainer::BuildRelease);
    EXPECT_EQ(env->GetBuildType(), BaseModuleContainer::BuildRelease);
    EXPECT_EQ(removal->GetBuildType(), BaseModuleContainer::BuildAny);

    EXPECT_EQ(sync->GetTargetMachineType(), Manager::MachineX64);
    EXPECT_EQ(env->GetTargetMachineType(), Manager::MachineX64);
    EXPECT_EQ(removal->GetTargetMachineType(), Manager::MachineX64);

    EXPECT_EQ(sync->GetTargetOsVersion(), 0x0005000200000000ull);
    EXPECT_EQ(env->GetTargetOsVersion(), 0x0005000200000000ull);
    EXPECT_EQ(removal->GetTargetOsVersion(), kAnyOsVersion);
}

TEST_F(PayloadContainerTest, TargetsFollowTheNativeMachine)
{
    SetPlatform(winsim::ProcessorArchitecture::X86, 32);
    LPtrRef<EnvDriver03Container> env = Make<EnvDriver03Container>();
    LPtrRef<RemovalService02Container> removal = Make<RemovalService02Container>();
    EXPECT_EQ(env->GetTargetMachineType(), Manager::MachineX86);
    EXPECT_EQ(env->GetTargetOsVersion(), 0x0005000000000000ull);
    EXPECT_EQ(removal->GetTargetMachineType(), Manager::MachineX86);
    EXPECT_EQ(removal->GetTargetOsVersion(), kAnyOsVersion);

    // A 32-bit build on 64-bit Windows deploys the native images.
    SetPlatform(winsim::ProcessorArchitecture::X64, 32);
    EXPECT_EQ(env->GetTargetMachineType(), Manager::MachineX64);
    EXPECT_EQ(env->GetTargetOsVersion(), 0x0005000200000000ull);

    // No images exist for IA-64; the platform check stops installs first.
    SetPlatform(winsim::ProcessorArchitecture::Ia64, 64);
    OverlayTests::Failure machineType = OverlayTests::FailureOf([&] { env->GetTargetMachineType(); });
    EXPECT_EQ(machineType.type, "class LMessageException");
    OverlayTests::Failure osVersion = OverlayTests::FailureOf([&] { env->GetTargetOsVersion(); });
    EXPECT_EQ(osVersion.type, "class LMessageException");
    // The service accepts any Windows version, but not another machine.
    EXPECT_EQ(removal->GetTargetOsVersion(), kAnyOsVersion);
    EXPECT_EQ(OverlayTests::FailureOf([&] { removal->GetTargetMachineType(); }).type, "class LMessageException");
}

struct PlatformCase {
    const char* name;
    winsim::ProcessorArchitecture architecture;
    unsigned int bitness;
    const char* expected;
};

// Test lists show the case's name, not its bytes.
void PrintTo(const PlatformCase& platform, std::ostream* out)
{
    *out << platform.name;
}

class PayloadPlatformTest : public PayloadContainerTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(PayloadPlatformTest, InstallerBindsTheNativePlatformCode)
{
    SetPlatform(GetParam().architecture, GetParam().bitness);
    CreateInstaller({
        OverlayTests::RawEntry(u"tg5ohrxe", 0, 0, PayloadEntry(1, Text("platform 0"))),
        OverlayTests::RawEntry(u"tg5ohrxe", 9, 0, PayloadEntry(1, Text("platform 9"))),
        OverlayTests::RawEntry(u"tg5ohrxe", 0xFFFF, 0, PayloadEntry(1, Text("platform FFFF"))),
    });
    EXPECT_EQ(BodyOf(*Make<SyncDriver07Container>()), Text(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PayloadPlatformTest,
    ::testing::Values(PlatformCase{"X86", winsim::ProcessorArchitecture::X86, 32, "platform 0"},
                      PlatformCase{"X64", winsim::ProcessorArchitecture::X64, 64, "platform 9"},
                      PlatformCase{"Wow64", winsim::ProcessorArchitecture::X64, 32, "platform 9"},
                      PlatformCase{"Ia64", winsim::ProcessorArchitecture::Ia64, 64, "platform FFFF"}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.name); });

TEST_F(PayloadContainerTest, CreatingTheInstallerReadsNoPayload)
{
    // The program file is missing, yet the installer comes up: the overlay
    // is opened at the first payload read, not before.
    CreateInstaller();
    OverlayTests::Failure read = OverlayTests::FailureOf([] { Make<SyncDriver07Container>()->GetBody(); });
    EXPECT_EQ(read.type, "class LFileMapping::Exception");
}

}  // namespace
