// winsim's version.dll: the version resource of images the PE builder
// writes is read back exactly, files without one answer Windows' errors,
// and damaged images or short buffers never lead a read outside.
#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/PeBuilder.h"
#include "support/TestMachine.h"

namespace {

using TestSupport::PeBuilder;

const char16_t kImage[] = u"C:\\Windows\\system32\\drivers\\probe.sys";

PeBuilder::VersionInfo SampleInfo()
{
    PeBuilder::VersionInfo info;
    info.fileVersion = 0x0007000500010002ull;
    info.productVersion = 0x0007000500000000ull;
    info.fileFlags = 0x09;
    info.fileType = 3;
    info.fileSubtype = 7;
    info.strings = {{"FileDescription", "Probe driver"}, {"CompanyName", "Caf\xE9"}};
    return info;
}

std::vector<unsigned char> ImageWith(PeBuilder::Format format, const PeBuilder::VersionInfo& info)
{
    PeBuilder builder(format);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<std::uint8_t>(16, 0xC3)});
    builder.AddVersionResource(info);
    return builder.Bytes();
}

// An image whose only resource is an icon: a resource section, no version.
std::vector<unsigned char> ImageWithIconOnly()
{
    std::vector<std::uint8_t> tree(88, 0);
    auto put32 = [&tree](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) tree[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // Type RT_ICON (3) -> id 1 -> language 0x409 -> an empty data entry.
    tree[14] = 1;
    put32(16, 3);
    put32(20, 0x80000000u | 24);
    tree[24 + 14] = 1;
    put32(40, 1);
    put32(44, 0x80000000u | 48);
    tree[48 + 14] = 1;
    put32(64, 0x0409);
    put32(68, 72);
    PeBuilder builder;
    std::size_t section = builder.AddSection({".rsrc", PeBuilder::SectionReadOnlyData, tree});
    builder.SetDataDirectory(PeBuilder::DirectoryResource, builder.SectionRva(section), 88);
    return builder.Bytes();
}

class VersionInfoTest : public MachineTest {
protected:
    void Put(const std::vector<unsigned char>& bytes) { machine.files.MakeFile(kImage, bytes); }

    // The whole buffer GetFileVersionInfoW fills, sized as asked.
    std::vector<unsigned char> Read()
    {
        DWORD handle = 0xDEADu;
        DWORD size = GetFileVersionInfoSizeW(kImage, &handle);
        EXPECT_EQ(handle, 0u);
        std::vector<unsigned char> block(size);
        if (size == 0 || !GetFileVersionInfoW(kImage, 0, size, block.data())) {
            ADD_FAILURE() << "no version information, error " << GetLastError();
            return {};
        }
        return block;
    }

    // The error of a file without readable version information, after
    // checking that both reading functions agree on it.
    DWORD ErrorOf(const char16_t* path)
    {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(path, nullptr), 0u);
        const DWORD error = GetLastError();
        std::vector<unsigned char> room(4096);
        SetLastError(0);
        EXPECT_FALSE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(room.size()), room.data()));
        EXPECT_EQ(GetLastError(), error);
        return error;
    }
};

TEST_F(VersionInfoTest, ReadsBackTheFixedInformationOfBothImageFormats)
{
    for (PeBuilder::Format format : {PeBuilder::Format::Pe32, PeBuilder::Format::Pe32Plus}) {
        Put(ImageWith(format, SampleInfo()));
        std::vector<unsigned char> block = Read();
        ASSERT_FALSE(block.empty());

        LPVOID value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof(fixed));
        EXPECT_EQ(fixed.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
        EXPECT_EQ(fixed.dwStrucVersion, static_cast<DWORD>(VS_FFI_STRUCVERSION));
        EXPECT_EQ(fixed.dwFileVersionMS, 0x00070005u);
        EXPECT_EQ(fixed.dwFileVersionLS, 0x00010002u);
        EXPECT_EQ(fixed.dwProductVersionMS, 0x00070005u);
        EXPECT_EQ(fixed.dwProductVersionLS, 0u);
        EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
        EXPECT_EQ(fixed.dwFileFlags, static_cast<DWORD>(VS_FF_DEBUG | VS_FF_PRIVATEBUILD));
        EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
        EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DRV));
        EXPECT_EQ(fixed.dwFileSubtype, static_cast<DWORD>(VFT2_DRV_SYSTEM));

        // The 8-bit form answers the same structure in place; "" is the root too.
        LPVOID ansiValue = nullptr;
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &ansiValue, &length));
        EXPECT_EQ(ansiValue, value);
        ASSERT_TRUE(VerQueryValueA(block.data(), "", &ansiValue, &length));
        EXPECT_EQ(ansiValue, value);
    }
}

TEST_F(VersionInfoTest, AnswersTranslationsAndTextsInBothForms)
{
    Put(ImageWith(PeBuilder::Format::Pe32Plus, SampleInfo()));
    std::vector<unsigned char> block = Read();
    ASSERT_FALSE(block.empty());

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const unsigned char* pair = static_cast<const unsigned char*>(value);
    EXPECT_EQ(pair[0] | (pair[1] << 8), 0x0409);
    EXPECT_EQ(pair[2] | (pair[3] << 8), 1200);

    // Text: the length counts characters with the terminator; keys ignore case.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\stringfileinfo\\040904B0\\FILEDESCRIPTION", &value, &length));
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Probe driver");
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(value)), "Caf\xE9");
    // The 8-bit copies sit in the buffer's spare room, where the block stays intact.
    EXPECT_GT(static_cast<const unsigned char*>(value), block.data() + (block.size() - 4) / 2);
    EXPECT_LT(static_cast<const unsigned char*>(value), block.data() + block.size());
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\CompanyName", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Caf\u00E9");

    SetLastError(0);
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\Missing", &value, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040704B0", &value, &length));
}

TEST_F(VersionInfoTest, FilesWithoutVersionInformationAnswerWindowsErrors)
{
    EXPECT_EQ(ErrorOf(u"C:\\Windows\\missing.sys"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ErrorOf(u"C:\\Missing\\probe.sys"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(ErrorOf(u"C:\\Windows"), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    PeBuilder bare;
    bare.AddSection({".text", PeBuilder::SectionCode, std::vector<std::uint8_t>(16, 0xC3)});
    Put(bare.Bytes());
    EXPECT_EQ(ErrorOf(kImage), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    Put(ImageWithIconOnly());
    EXPECT_EQ(ErrorOf(kImage), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

    std::vector<unsigned char> cut = ImageWith(PeBuilder::Format::Pe32Plus, SampleInfo());
    cut.resize(63);
    Put(cut);
    EXPECT_EQ(ErrorOf(kImage), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    Put(std::vector<unsigned char>{'p', 'l', 'a', 'i', 'n'});
    EXPECT_EQ(ErrorOf(kImage), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST_F(VersionInfoTest, AFileOpenWithoutSharedReadingCannotBeRead)
{
    Put(ImageWith(PeBuilder::Format::Pe32Plus, SampleInfo()));
    HANDLE exclusive = CreateFileW(kImage, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ErrorOf(kImage), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(exclusive);

    // A loaded image can be read.
    machine.files.LockImage(kImage);
    EXPECT_NE(GetFileVersionInfoSizeW(kImage, nullptr), 0u);
}

TEST_F(VersionInfoTest, AShortBufferHoldsAShortBlockThatQueriesStayInside)
{
    Put(ImageWith(PeBuilder::Format::Pe32Plus, SampleInfo()));
    const DWORD size = GetFileVersionInfoSizeW(kImage, nullptr);
    const DWORD resource = (size - 4) / 2;

    // Exactly the resource: everything but 8-bit text, which needs the spare room.
    std::vector<unsigned char> exact(resource);
    ASSERT_TRUE(GetFileVersionInfoW(kImage, 0, resource, exact.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueA(exact.data(), "\\", &value, &length));
    EXPECT_TRUE(VerQueryValueW(exact.data(), u"\\StringFileInfo\\040904B0\\CompanyName", &value, &length));
    SetLastError(0);
    EXPECT_FALSE(VerQueryValueA(exact.data(), "\\StringFileInfo\\040904B0\\CompanyName", &value, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Every shorter buffer: the block is cut to what fits, what lies beyond
    // is not found, and a value cut short answers only its part inside. The
    // fixed information ends at byte 92.
    for (DWORD room = 6; room < resource; ++room) {
        std::vector<unsigned char> part(room);
        ASSERT_TRUE(GetFileVersionInfoW(kImage, 0, room, part.data())) << room;
        if (VerQueryValueW(part.data(), u"\\", &value, &length)) {
            EXPECT_LE(static_cast<unsigned char*>(value) + length, part.data() + room) << room;
            EXPECT_EQ(length == sizeof(VS_FIXEDFILEINFO), room >= 92) << room;
        } else {
            EXPECT_LT(room, 92u);
        }
        EXPECT_FALSE(VerQueryValueW(part.data(), u"\\VarFileInfo\\Translation", &value, &length)) << room;
    }
    std::vector<unsigned char> tiny(5);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoW(kImage, 0, 5, tiny.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(VersionInfoTest, DamagedImagesAnswerAnErrorOrABlockButNeverReadOutside)
{
    const std::vector<unsigned char> good = ImageWith(PeBuilder::Format::Pe32Plus, SampleInfo());
    std::mt19937 random(1812);
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> bytes = good;
        // Damage the headers or the resource section (the last 0x200 bytes).
        const int hits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < hits; ++i) {
            const std::size_t at = random() % 2 ? random() % 0x200 : bytes.size() - 1 - random() % 0x200;
            bytes[at] = static_cast<unsigned char>(random());
        }
        Put(bytes);
        const DWORD size = GetFileVersionInfoSizeW(kImage, nullptr);
        if (size == 0) {
            const DWORD error = GetLastError();
            EXPECT_TRUE(error >= ERROR_RESOURCE_DATA_NOT_FOUND && error <= ERROR_RESOURCE_LANG_NOT_FOUND) << error;
            continue;
        }
        ++answered;
        std::vector<unsigned char> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(kImage, 0, size, block.data()));
        LPVOID value = nullptr;
        UINT length = 0;
        for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\FileDescription",
                                 "\\StringFileInfo\\040904B0\\CompanyName"}) {
            if (VerQueryValueA(block.data(), path, &value, &length)) {
                const unsigned char* start = static_cast<const unsigned char*>(value);
                EXPECT_TRUE(start >= block.data() && start + length <= block.data() + block.size()) << path;
            }
        }
    }
    // Most damage misses what the reader looks at.
    EXPECT_GT(answered, 1000);
}

}  // namespace
