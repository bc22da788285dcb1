// winsim's file mappings and views, and the device namespace with its
// driver models.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include <winsim/TestDriverModel.h>

#include "support/TestMachine.h"

namespace {

class FileMappingDeviceTest : public MachineTest {
protected:
    HANDLE OpenReadWrite(const char16_t* path)
    {
        return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    std::string Contents(const char16_t* path)
    {
        std::vector<unsigned char> bytes = machine.files.Find(path)->Contents();
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(FileMappingDeviceTest, WritesThroughAViewReachTheFileAtFlushAndUnmap)
{
    machine.files.MakeFile(u"C:\\m.bin", "abcdefgh");
    HANDLE file = OpenReadWrite(u"C:\\m.bin");
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(view, 8), "abcdefgh");
    view[0] = 'A';
    view[7] = 'H';
    EXPECT_EQ(Contents(u"C:\\m.bin"), "abcdefgh");
    ASSERT_TRUE(FlushViewOfFile(view, 1));
    EXPECT_EQ(Contents(u"C:\\m.bin"), "Abcdefgh");
    // A mapped file cannot be deleted or cut.
    EXPECT_FALSE(DeleteFileW(u"C:\\m.bin"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(UnmapViewOfFile(view + 3));
    EXPECT_EQ(Contents(u"C:\\m.bin"), "AbcdefgH");
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

    // A private copy never reaches the file.
    char* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 4));
    ASSERT_NE(copy, nullptr);
    copy[1] = 'Z';
    ASSERT_TRUE(UnmapViewOfFile(copy));
    EXPECT_EQ(Contents(u"C:\\m.bin"), "AbcdefgH");
    CloseHandle(mapping);
    EXPECT_TRUE(DeleteFileW(u"C:\\m.bin"));
}

TEST_F(FileMappingDeviceTest, MappingsCheckSizesAndAccess)
{
    machine.files.MakeFile(u"C:\\empty.bin", "");
    HANDLE empty = OpenReadWrite(u"C:\\empty.bin");
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 16, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // A writable mapping larger than its file extends it.
    HANDLE grown = CreateFileMappingW(empty, nullptr, PAGE_READWRITE, 0, 16, nullptr);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(machine.files.Find(u"C:\\empty.bin")->size, 16u);
    EXPECT_EQ(MapViewOfFile(grown, FILE_MAP_READ, 0, 1, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
    EXPECT_EQ(MapViewOfFile(grown, FILE_MAP_READ, 0, 0, 17), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(grown);
    CloseHandle(empty);

    machine.files.MakeFile(u"C:\\r.bin", "read only");
    HANDLE reader = CreateFileW(u"C:\\r.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(CreateFileMappingW(reader, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE mapping = CreateFileMappingW(reader, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The file's share modes end with its handle; the mapping still holds
    // the bytes, so a view can be made and the file can be opened again.
    CloseHandle(reader);
    HANDLE writer = CreateFileW(u"C:\\r.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 9), "read only");
    // With a view mapped, the file cannot be cut.
    EXPECT_FALSE(SetEndOfFile(writer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    UnmapViewOfFile(view);
    EXPECT_TRUE(SetEndOfFile(writer));
    CloseHandle(writer);
    CloseHandle(mapping);
}

TEST_F(FileMappingDeviceTest, DevicesAnswerThroughTheirDriverModel)
{
    auto model = std::make_shared<winsim::TestDriverModel>();
    model->SetReply(0x222004, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(machine.devices.CreateDevice(u"QmTest", u"\\Device\\QmTest", model));

    HANDLE device = CreateFileW(u"\\\\.\\qmtest", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    unsigned char out[4] = {};
    DWORD returned = 99;
    EXPECT_FALSE(DeviceIoControl(device, 0x222004, nullptr, 0, out, sizeof(out), &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(out[3], 4);
    unsigned char big[8] = {};
    unsigned char in[2] = {9, 8};
    ASSERT_TRUE(DeviceIoControl(device, 0x222004, in, sizeof(in), big, sizeof(big), &returned, nullptr));
    EXPECT_EQ(returned, 6u);
    ASSERT_EQ(model->requests.size(), 2u);
    EXPECT_FALSE(model->requests[0].hasInput);
    EXPECT_EQ(model->requests[1].input, (std::vector<unsigned char>{9, 8}));
    EXPECT_EQ(model->requests[1].outputCapacity, 8u);
    EXPECT_FALSE(DeviceIoControl(device, 0x222008, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(device, big, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(device);
    EXPECT_EQ(model->closes, 1u);

    WCHAR target[MAX_PATH];
    ASSERT_NE(QueryDosDeviceW(u"QmTest", target, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(target), u"\\Device\\QmTest");

    // A driver may refuse an open with its own code.
    model->openError = 0xE0000004;
    EXPECT_EQ(CreateFileW(u"\\\\.\\QmTest", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0xE0000004u);

    // A request the handle's access does not cover is denied before the driver sees it.
    model->openError = 0;
    HANDLE readOnly = CreateFileW(u"\\\\.\\QmTest", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD writeCode = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_WRITE_ACCESS);
    EXPECT_FALSE(DeviceIoControl(readOnly, writeCode, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(model->requests.size(), 3u);
    CloseHandle(readOnly);

    // At a reboot the drivers unload and their devices go.
    machine.devices.OnReboot();
    EXPECT_EQ(CreateFileW(u"\\\\.\\QmTest", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
