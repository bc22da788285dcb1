// The stand-in images as the build made them: machine, subsystem and OS
// version fields, version resources and imports read back by binutils, and
// the synchronization driver's signature checked by image-sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "StandinImages.h"
#include "overlay/CommandRun.h"

using namespace StandinTests;

namespace {

struct Expected {
    const char* image;
    unsigned int major, minor;
    bool driver;
    const char* versionText;
};

const Expected kImages[] = {
    {"tc4ohrxe.exe", 2, 9, false, "2.9.0.0"},
    {"tg5ohrxe.sys", 7, 5, true, "7.5.0.0"},
    {"tv8ohrxe.sys", 3, 1, true, "3.1.0.0"},
};

struct Machine {
    const char* arch;
    std::uint16_t machine, magic, osMajor, osMinor;
};

const Machine kMachines[] = {
    {"x64", 0x8664, 0x20B, 5, 2},
    {"x86", 0x014C, 0x10B, 5, 0},
};

TEST(StandinImageHeaders, NameTheMachineSubsystemAndOsVersion)
{
    for (const Machine& m : kMachines) {
        for (const Expected& e : kImages) {
            SCOPED_TRACE(std::string(m.arch) + "/" + e.image);
            const Bytes file = ReadImage(m.arch, e.image);
            const PeHeaders h = ReadPeHeaders(file);
            EXPECT_EQ(h.machine, m.machine);
            EXPECT_EQ(h.magic, m.magic);
            EXPECT_EQ(h.osMajor, m.osMajor);
            EXPECT_EQ(h.osMinor, m.osMinor);
            // Windows refuses an image whose subsystem version is newer than itself.
            EXPECT_EQ(h.subsystemMajor, m.osMajor);
            EXPECT_EQ(h.subsystemMinor, m.osMinor);
            EXPECT_EQ(h.subsystem, e.driver ? 1 : 3);  // native, console
            EXPECT_NE(h.entryPoint, 0u);
            EXPECT_EQ(h.characteristics & 0x2000, 0) << "not a DLL";
            EXPECT_EQ(h.characteristics & 0x0001, 0) << "relocatable";
            // Stripped: nothing after the sections that the payload packer would refuse.
            EXPECT_EQ(h.symbolTable, 0u);
            EXPECT_EQ(h.endOfSections, file.size());
        }
    }
}

// binutils' resource compiler decompiles the version resource.
TEST(StandinImageVersion, VersionResourcesCarryTheComponentVersions)
{
    if (std::string(QM_WINDRES).empty()) GTEST_SKIP() << "x86_64-w64-mingw32-windres is not installed";
    for (const Machine& m : kMachines) {
        for (const Expected& e : kImages) {
            SCOPED_TRACE(std::string(m.arch) + "/" + e.image);
            const OverlayTests::CommandResult rc =
                OverlayTests::RunCommand({QM_WINDRES, "-i", ImagePath(m.arch, e.image), "-O", "rc"});
            ASSERT_EQ(rc.exitCode, 0) << rc.err;
            const std::string version = std::to_string(e.major) + ", " + std::to_string(e.minor) + ", 0, 0";
            EXPECT_NE(rc.out.find(" FILEVERSION " + version + "\n"), std::string::npos) << rc.out;
            EXPECT_NE(rc.out.find(" PRODUCTVERSION " + version + "\n"), std::string::npos);
            // Release builds: windres writes no FILEFLAGS line for flags 0.
            EXPECT_EQ(rc.out.find(" FILEFLAGS "), std::string::npos);
            EXPECT_NE(rc.out.find(" FILEOS 0x40004\n"), std::string::npos);
            EXPECT_NE(rc.out.find(e.driver ? " FILETYPE 0x3\n" : " FILETYPE 0x1\n"), std::string::npos);
            EXPECT_NE(rc.out.find(std::string("VALUE \"FileVersion\", \"") + e.versionText + "\""), std::string::npos);
        }
    }
}

// binutils' reading of the import tables: a driver links against the
// kernel alone; the service program against the Win32 libraries.
TEST(StandinImageImports, DriversImportTheKernelOnlyAndTheProgramNone)
{
    if (std::string(QM_OBJDUMP).empty()) GTEST_SKIP() << "x86_64-w64-mingw32-objdump is not installed";
    for (const Machine& m : kMachines) {
        for (const Expected& e : kImages) {
            SCOPED_TRACE(std::string(m.arch) + "/" + e.image);
            const OverlayTests::CommandResult dump = OverlayTests::RunCommand({QM_OBJDUMP, "-p", ImagePath(m.arch, e.image)});
            ASSERT_EQ(dump.exitCode, 0) << dump.err;
            std::vector<std::string> dlls;
            for (std::size_t at = dump.out.find("DLL Name: "); at != std::string::npos;
                 at = dump.out.find("DLL Name: ", at + 1)) {
                const std::size_t start = at + 10;
                dlls.push_back(dump.out.substr(start, dump.out.find('\n', start) - start));
            }
            if (e.driver) {
                EXPECT_EQ(dlls, std::vector<std::string>{"ntoskrnl.exe"});
            } else {
                EXPECT_NE(std::find(dlls.begin(), dlls.end(), "ADVAPI32.dll"), dlls.end());
                EXPECT_EQ(std::find(dlls.begin(), dlls.end(), "ntoskrnl.exe"), dlls.end());
            }
        }
    }
}

TEST(StandinImageSignature, OnlyTheSynchronizationDriverIsSignedWithTheTestKey)
{
    const std::string key = std::string(QM_TEST_KEYS_DIR) + "/test-only-public.key";
    for (const Machine& m : kMachines) {
        SCOPED_TRACE(m.arch);
        const OverlayTests::CommandResult sync =
            OverlayTests::RunCommand({QM_IMAGE_SIGN_TOOL, "verify", "--pubkey", key, ImagePath(m.arch, "tg5ohrxe.sys")});
        EXPECT_EQ(sync.exitCode, 0) << sync.out << sync.err;
        EXPECT_NE(sync.out.find("valid"), std::string::npos);
        EXPECT_NE(ReadPeHeaders(ReadImage(m.arch, "tg5ohrxe.sys")).checksum, 0u) << "signing sets the checksum";

        // The environment driver has no signature section: verify refuses it.
        const OverlayTests::CommandResult env =
            OverlayTests::RunCommand({QM_IMAGE_SIGN_TOOL, "verify", "--pubkey", key, ImagePath(m.arch, "tv8ohrxe.sys")});
        EXPECT_EQ(env.exitCode, 2) << env.out << env.err;
        const PeHeaders envHeaders = ReadPeHeaders(ReadImage(m.arch, "tv8ohrxe.sys"));
        EXPECT_EQ(std::count(envHeaders.sections.begin(), envHeaders.sections.end(), ".lisign2"), 0);
    }
}

}  // namespace
