// winsim's version.dll on real linker output: programs built by mingw-w64
// for both machines, with a version resource compiled by windres and
// without any resources.
#include <windows.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace {

const char kResourceScript[] =
    "1 VERSIONINFO\n"
    "FILEVERSION 7,5,1,2\n"
    "PRODUCTVERSION 7,5,0,0\n"
    "FILEFLAGSMASK 0x3f\n"
    "FILEFLAGS 0x20\n"
    "FILEOS 0x40004\n"
    "FILETYPE 0x3\n"
    "FILESUBTYPE 0x7\n"
    "BEGIN\n"
    "  BLOCK \"StringFileInfo\"\n"
    "  BEGIN\n"
    "    BLOCK \"040904b0\"\n"
    "    BEGIN\n"
    "      VALUE \"FileDescription\", \"Probe driver\"\n"
    "      VALUE \"FileVersion\", \"7.5.1.2\"\n"
    "    END\n"
    "  END\n"
    "  BLOCK \"VarFileInfo\"\n"
    "  BEGIN\n"
    "    VALUE \"Translation\", 0x409, 1200\n"
    "  END\n"
    "END\n";

const char kProgram[] = "int main(void) { return 0; }\n";

// A scratch folder for the tools' inputs and outputs, removed afterwards.
class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/qm-version-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~Scratch()
    {
        if (!m_path.empty()) {
            std::system(("rm -rf '" + m_path + "'").c_str());
        }
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const char* text) const { std::ofstream(Path(name)) << text; }

private:
    std::string m_path;
};

std::vector<unsigned char> ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct Toolchain {
    const char* prefix;  // i686-w64-mingw32 or x86_64-w64-mingw32
    WORD machine;
};

class VersionInfoMingwTest : public MachineTest, public ::testing::WithParamInterface<Toolchain> {
protected:
    // Builds the program, with the resource script when asked; the image's bytes.
    std::vector<unsigned char> Build(bool withResource)
    {
        const std::string prefix = GetParam().prefix;
        m_scratch.Write("probe.rc", kResourceScript);
        m_scratch.Write("probe.c", kProgram);
        std::string objects;
        if (withResource) {
            EXPECT_TRUE(RunQuietly(prefix + "-windres '" + m_scratch.Path("probe.rc") + "' -O coff -o '" +
                            m_scratch.Path("probe.res.o") + "'"))
                << prefix << "-windres is needed (package binutils-mingw-w64)";
            objects = " '" + m_scratch.Path("probe.res.o") + "'";
        }
        const std::string image = m_scratch.Path(withResource ? "with.exe" : "without.exe");
        EXPECT_TRUE(RunQuietly(prefix + "-gcc -o '" + image + "' '" + m_scratch.Path("probe.c") + "'" + objects))
            << prefix << "-gcc is needed (package gcc-mingw-w64)";
        return ReadHostFile(image);
    }

    Scratch m_scratch;
};

const char16_t kImage[] = u"C:\\Program Files\\Probe\\probe.exe";

TEST_P(VersionInfoMingwTest, ReadsTheResourceWindresCompiled)
{
    std::vector<unsigned char> bytes = Build(true);
    ASSERT_GT(bytes.size(), 0x40u);
    const unsigned int peOffset = bytes[60] | (bytes[61] << 8);
    ASSERT_EQ(bytes[peOffset + 4] | (bytes[peOffset + 5] << 8), GetParam().machine);
    machine.files.MakeFile(kImage, bytes);

    const DWORD size = GetFileVersionInfoSizeW(kImage, nullptr);
    ASSERT_NE(size, 0u) << GetLastError();
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(kImage, 0, size, block.data()));

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof(fixed));
    EXPECT_EQ(fixed.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00070005u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00010002u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00070005u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0u);
    EXPECT_EQ(fixed.dwFileFlags, static_cast<DWORD>(VS_FF_SPECIALBUILD));
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DRV));
    EXPECT_EQ(fixed.dwFileSubtype, static_cast<DWORD>(VFT2_DRV_SYSTEM));

    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileDescription", &value, &length));
    EXPECT_EQ(std::string(static_cast<const char*>(value)), "Probe driver");
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"7.5.1.2");
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const unsigned char* pair = static_cast<const unsigned char*>(value);
    EXPECT_EQ(pair[0] | (pair[1] << 8), 0x0409);
    EXPECT_EQ(pair[2] | (pair[3] << 8), 1200);
}

TEST_P(VersionInfoMingwTest, AProgramWithoutResourcesHasNoVersion)
{
    machine.files.MakeFile(kImage, Build(false));
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(kImage, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

std::string ToolchainName(const ::testing::TestParamInfo<Toolchain>& info)
{
    return info.param.machine == 0x8664 ? "x64" : "x86";
}

INSTANTIATE_TEST_SUITE_P(Mingw, VersionInfoMingwTest,
                         ::testing::Values(Toolchain{"x86_64-w64-mingw32", 0x8664}, Toolchain{"i686-w64-mingw32", 0x014C}),
                         ToolchainName);

}  // namespace
