// The payload the build packed onto the host installer's image: one zlib
// stream per component and machine, language 0, each entry the file time
// followed by the image's bytes, read back with the installer's own reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include <winsim/ProgramImage.h>

#include "HostFileOverlay.h"
#include "HostProgramImage.h"
#include "overlay/CommandRun.h"
#include "overlay/ScratchDirectory.h"
#include "StandinImages.h"
#include "support/TestMachine.h"

using namespace StandinTests;

namespace {

// 2025-01-01T00:00:00Z as a Windows file time (the build's default).
const std::uint64_t kEntryTime = (1735689600ULL + 11644473600ULL) * 10000000ULL;

TEST(StandinPayload, HostImageCarriesEveryImageForBothMachines)
{
    const Bytes image = ReadFileBytes(QM_HOST_PROGRAM_IMAGE);
    const PeHeaders headers = ReadPeHeaders(image);
    EXPECT_EQ(headers.machine, 0x8664);
    ASSERT_LT(headers.endOfSections, image.size()) << "no overlay";

    OverlayPack::HostFileOverlay overlay(image);
    EXPECT_EQ(overlay.TrailingSize(), 0u);
    const struct {
        const char* arch;
        std::uint32_t platform;
    } machines[] = {{"x64", 9}, {"x86", 0}};
    for (const auto& m : machines) {
        for (const char* name : {"tc4ohrxe", "tg5ohrxe", "tv8ohrxe"}) {
            SCOPED_TRACE(std::string(m.arch) + "/" + name);
            const std::string file = std::string(name) + (name[1] == 'c' ? ".exe" : ".sys");
            const std::vector<uint8_t> entry = overlay.Read(std::u16string(name, name + 8), m.platform, 0);
            ASSERT_GT(entry.size(), 8u);
            std::uint64_t time = 0;
            for (int i = 7; i >= 0; --i) time = (time << 8) | entry[i];
            EXPECT_EQ(time, kEntryTime);
            const Bytes expected = ReadImage(m.arch, file);
            EXPECT_TRUE(std::equal(entry.begin() + 8, entry.end(), expected.begin(), expected.end()));
            // Only language 0 is packed: another language finds nothing.
            EXPECT_ANY_THROW(overlay.Read(std::u16string(name, name + 8), m.platform, 1));
        }
    }
}

TEST(StandinPayload, HostInstallerEmbedsThePackedImage)
{
    EXPECT_EQ(Standins::HostProgramImage(), ReadFileBytes(QM_HOST_PROGRAM_IMAGE));
}

}  // namespace

namespace {

using StandinProgramImage = MachineTest;

TEST_F(StandinProgramImage, TheHostInstallerFindsItsImageAtItsModulePath)
{
    const std::u16string path = machine.process.ModulePath();
    ASSERT_FALSE(machine.files.Exists(path));
    ASSERT_TRUE(winsim::InstallProgramImage(machine, Standins::HostProgramImage()));
    EXPECT_EQ(machine.files.Find(path)->data, Standins::HostProgramImage());
    // A file already there is the machine's own and stays.
    machine.files.MakeFile(path, std::string("changed"));
    EXPECT_FALSE(winsim::InstallProgramImage(machine, Standins::HostProgramImage()));
    EXPECT_EQ(machine.files.Find(path)->data.size(), 7u);
    // A module path on a drive the machine lacks gets no file.
    machine.process.SetModulePath(u"Q:\\nowhere\\qmdrvinst.exe");
    EXPECT_FALSE(winsim::InstallProgramImage(machine, Standins::HostProgramImage()));
    machine.files.MakeFile(u"C:\\file", std::string("x"));
    machine.process.SetModulePath(u"C:\\file\\qmdrvinst.exe");
    EXPECT_FALSE(winsim::InstallProgramImage(machine, Standins::HostProgramImage()));
}

}  // namespace

namespace {

// The host installer run on a machine folder: the file it reads its payload
// from is the packed image, saved with the machine.
TEST(StandinHostInstaller, PlacesItsImageOnTheMachineItRunsOn)
{
    OverlayTests::ScratchDirectory scratch;
    const std::string folder = scratch.Path("machine");
    ASSERT_EQ(setenv("WINSIM_MACHINE", folder.c_str(), 1), 0);
    const OverlayTests::CommandResult run = OverlayTests::RunCommand({QM_INSTALLER, "/drv:attach"});
    unsetenv("WINSIM_MACHINE");
    ASSERT_NE(run.out.find("exit code: "), std::string::npos) << run.out << run.err;
    EXPECT_EQ(ReadFileBytes(folder + "/drives/C/Program Files/Quillmarsh/qmdrvinst.exe"), Standins::HostProgramImage());
}

}  // namespace
