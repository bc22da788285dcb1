// LCommon::System::File on a simulated machine: opening and its exception
// family, sizes, writes and times, device control with output growth, and
// the operations on names.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include <winsim/TestDriverModel.h>

#include "base/CheckFailure.h"
#include "support/AppTest.h"
#include "FileErrorCode.h"
#include "system/File.h"

using LCommon::System::File;

namespace {

class FileTest : public TestSupport::AppTest {
protected:
    LPtrRef<File> Open(const char16_t* path, unsigned int access = File::Read)
    {
        return LPtrRef<File>(new File(path, access, File::TypicalShare(access), 0, OPEN_EXISTING));
    }

    std::string Contents(const char16_t* path)
    {
        std::vector<unsigned char> bytes = machine.files.Find(path)->Contents();
        return std::string(bytes.begin(), bytes.end());
    }

};

TEST_F(FileTest, OpeningFailuresRaiseTheFamilyMemberOfTheirError)
{
    EXPECT_EQ(ErrorCodeOf<File::FileNotFoundException>([&] { Open(u"C:\\missing.sys"); }), 2u);
    EXPECT_EQ(ErrorCodeOf<File::PathNotFoundException>([&] { Open(u"C:\\missing\\x.sys"); }), 3u);
    // Both are caught as NotFound, and as any File failure.
    EXPECT_EQ(ErrorCodeOf<File::NotFoundException>([&] { Open(u"C:\\missing\\x.sys"); }), 3u);
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { Open(u"C:\\missing.sys"); }), 2u);
    EXPECT_EQ(ErrorCodeOf<File::InvalidFileNameException>([&] { Open(u"C:\\bad<name"); }), 123u);

    machine.files.MakeFile(u"C:\\locked.sys", "MZ");
    LPtrRef<File> writer = Open(u"C:\\locked.sys", File::ReadWrite);
    EXPECT_EQ(ErrorCodeOf<File::SharingViolationException>([&] { Open(u"C:\\locked.sys"); }), 32u);

    machine.files.MakeFile(u"C:\\ro.sys", "MZ").attributes = FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] {
                  File created(u"C:\\ro.sys", File::ReadWrite, 0, 0, CREATE_ALWAYS);
              }),
              5u);

    // Anything else is the family's base with the error.
    machine.faults.FailOnCall("CreateFileW", 1, ERROR_NOT_READY);
    ExpectFamilyException<File::Exception, File::NotFoundException>(
        [&] { Open(u"C:\\locked.sys"); },
        [](const File::Exception& failure) {
            EXPECT_EQ(failure.GetWindowsError(), static_cast<unsigned int>(ERROR_NOT_READY));
            EXPECT_NE(std::string(failure.GetSignature()).find("File"), std::string::npos);
        });
}

TEST_F(FileTest, AccessKindsAndTheirShareModes)
{
    EXPECT_EQ(File::TypicalShare(File::Read), static_cast<unsigned int>(FILE_SHARE_READ));
    EXPECT_EQ(File::TypicalShare(File::ReadExecute), static_cast<unsigned int>(FILE_SHARE_READ));
    EXPECT_EQ(File::TypicalShare(File::ReadWrite), 0u);
    EXPECT_EQ(File::TypicalShare(File::ReadWriteExecute), 0u);
    EXPECT_CHECK_FAILS(File::TypicalShare(4), "Unreachable point");
    machine.files.MakeFile(u"C:\\a.sys", "MZ");
    EXPECT_CHECK_FAILS(File(u"C:\\a.sys", 7, 0, 0, OPEN_EXISTING), "Unreachable point");

    // Two readers share; a reader and a writer do not.
    LPtrRef<File> first = Open(u"C:\\a.sys", File::ReadExecute);
    LPtrRef<File> second = Open(u"C:\\a.sys", File::Read);
    EXPECT_EQ(ErrorCodeOf<File::SharingViolationException>([&] { Open(u"C:\\a.sys", File::ReadWriteExecute); }), 32u);
}

TEST_F(FileTest, WritesSizesAndTimes)
{
    LPtrRef<File> file(new File(u"C:\\new.sys", File::ReadWrite, 0, 0, CREATE_ALWAYS));
    EXPECT_EQ(file->Write("MZ", 2), 2u);
    EXPECT_EQ(file->Write(LBuffer("\x90\x00\x03", 3)), 3u);
    EXPECT_EQ(file->GetSize(), 5ull);
    const unsigned long long creation = 0x01D5C1A2B3C4D5E6ull;
    const unsigned long long written = 0x01D6000000000001ull;
    file->SetTime(creation, written, written);
    file = LPtrRef<File>();
    std::shared_ptr<winsim::FileNode> node = machine.files.Find(u"C:\\new.sys");
    EXPECT_EQ(node->creationTime, creation);
    EXPECT_EQ(node->lastWriteTime, written);
    EXPECT_EQ(Contents(u"C:\\new.sys"), std::string("MZ\x90\x00\x03", 5));

    // A reader cannot write or set times.
    LPtrRef<File> reader = Open(u"C:\\new.sys");
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] { reader->Write("x", 1); }), 5u);
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] { reader->SetTime(1, 1, 1); }), 5u);
}

TEST_F(FileTest, SizeOfFourGibibytesLessOneIsASizeNotAFailure)
{
    machine.files.MakeFile(u"C:\\big.bin", "").size = 0xFFFFFFFFull;
    LPtrRef<File> file = Open(u"C:\\big.bin");
    // A failure elsewhere left an error behind: the size must still count.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(file->GetSize(), 0xFFFFFFFFull);
    machine.files.Find(u"C:\\big.bin")->size = 0x1FFFFFFFFull;
    EXPECT_EQ(file->GetSize(), 0x1FFFFFFFFull);
    machine.faults.FailOnCall("GetFileSize", 1, ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { file->GetSize(); }), 6u);
}

class FileControlTest : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        model = std::make_shared<winsim::TestDriverModel>();
        machine.devices.CreateDevice(u"QmTest", u"\\Device\\QmTest", model);
        device = Open(u"\\\\.\\QmTest", File::ReadWrite);
    }

    std::shared_ptr<winsim::TestDriverModel> model;
    LPtrRef<File> device;
};

TEST_F(FileControlTest, GrowingOutputDoublesFromSixtyFourUntilTheReplyFits)
{
    std::vector<unsigned char> reply(200);
    for (std::size_t i = 0; i < reply.size(); ++i) {
        reply[i] = static_cast<unsigned char>(i);
    }
    model->SetReply(0x222000, reply);
    LBuffer output = device->Control(0x222000, LBuffer(), 0, 1);
    ASSERT_EQ(output.Size(), 200u);
    EXPECT_EQ(output.Data()[199], 199);
    ASSERT_EQ(model->requests.size(), 4u);
    EXPECT_EQ(model->requests[0].outputCapacity, 0u);
    EXPECT_EQ(model->requests[1].outputCapacity, 64u);
    EXPECT_EQ(model->requests[2].outputCapacity, 128u);
    EXPECT_EQ(model->requests[3].outputCapacity, 256u);
    // An empty input passes no input buffer at all.
    EXPECT_FALSE(model->requests[0].hasInput);

    // Without growth, more data is an exception of its own.
    EXPECT_EQ(ErrorCodeOf<File::MoreDataException>([&] { device->Control(0x222000, LBuffer(), 16, 0); }), 234u);
}

TEST_F(FileControlTest, InputAndOutputAndTheShortForm)
{
    model->SetReply(0x222004, {7, 7, 7});
    LBuffer output = device->Control(0x222004, LBuffer("abc", 3), 8, 0);
    EXPECT_EQ(output.Size(), 3u);
    ASSERT_EQ(model->requests.size(), 1u);
    EXPECT_TRUE(model->requests[0].hasInput);
    EXPECT_EQ(model->requests[0].input, (std::vector<unsigned char>{'a', 'b', 'c'}));
    EXPECT_EQ(model->requests[0].outputCapacity, 8u);

    model->SetReply(0x222008, {});
    device->Control(0x222008, LBuffer("x", 1));
    EXPECT_EQ(model->requests.back().outputCapacity, 0u);

    model->SetReply(0x22200C, {}, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] { device->Control(0x22200C, LBuffer()); }), 5u);
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { device->Control(0x222010, LBuffer()); }), 1u);
}

TEST_F(FileControlTest, ADriverThatRefusesTheOpenIsAWindowsFailure)
{
    model->openError = 0xE0000004;
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { Open(u"\\\\.\\QmTest", File::ReadWrite); }), 0xE0000004u);
    EXPECT_EQ(ErrorCodeOf<File::FileNotFoundException>([&] { Open(u"\\\\.\\NoDevice", File::ReadWrite); }), 2u);
}

TEST_F(FileTest, OperationsOnNames)
{
    machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qm.sys", "MZ");
    EXPECT_EQ(File::IsExist(u"C:\\Windows\\system32\\drivers\\qm.sys"), 1u);
    EXPECT_EQ(File::IsExist(u"C:\\Windows\\system32\\drivers\\QM*.SYS"), 1u);
    EXPECT_EQ(File::IsExist(u"C:\\Windows\\system32\\drivers\\other.sys"), 0u);
    EXPECT_EQ(File::IsExist(u"C:\\missing\\deeper\\qm.sys"), 0u);
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { File::IsExist(u"C:\\bad|name"); }), 123u);

    File::SetAttributes(u"C:\\Windows\\system32\\drivers\\qm.sys", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(File::GetAttributes(u"C:\\Windows\\system32\\drivers\\qm.sys"),
              static_cast<unsigned int>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] { File::Delete(u"C:\\Windows\\system32\\drivers\\qm.sys"); }),
              5u);
    File::SetAttributes(u"C:\\Windows\\system32\\drivers\\qm.sys", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ErrorCodeOf<File::FileNotFoundException>([&] { File::GetAttributes(u"C:\\nothing.sys"); }), 2u);
    EXPECT_EQ(ErrorCodeOf<File::PathNotFoundException>([&] { File::SetAttributes(u"C:\\no\\thing.sys", 0); }), 3u);

    {
        LPtrRef<File> open = Open(u"C:\\Windows\\system32\\drivers\\qm.sys");
        EXPECT_EQ(ErrorCodeOf<File::SharingViolationException>(
                      [&] { File::Delete(u"C:\\Windows\\system32\\drivers\\qm.sys"); }),
                  32u);
    }
    File::Delete(u"C:\\Windows\\system32\\drivers\\qm.sys");
    EXPECT_FALSE(machine.files.Exists(u"C:\\Windows\\system32\\drivers\\qm.sys"));
    EXPECT_EQ(ErrorCodeOf<File::FileNotFoundException>([&] { File::Delete(u"C:\\Windows\\system32\\drivers\\qm.sys"); }),
              2u);
}

TEST_F(FileTest, MoveAfterRebootSchedulesAMoveOrWithAnEmptyTargetADeletion)
{
    const char16_t* loaded = u"C:\\Windows\\system32\\drivers\\qmsync.sys";
    machine.files.MakeFile(loaded, "old");
    machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qmsync.tmp", "new");
    machine.files.LockImage(loaded);
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] { File::Delete(loaded); }), 5u);

    File::MoveAfterReboot(loaded, LUnicodeString());
    File::MoveAfterReboot(u"C:\\Windows\\system32\\drivers\\qmsync.tmp", loaded);
    ASSERT_EQ(machine.files.PendingOperations().size(), 2u);
    EXPECT_TRUE(machine.files.PendingOperations()[0].target.empty());
    EXPECT_EQ(Contents(loaded), "old");
    machine.files.OnReboot();
    EXPECT_EQ(Contents(loaded), "new");

    machine.facts.isAdministrator = false;
    EXPECT_EQ(ErrorCodeOf<File::AccessDeniedException>([&] { File::MoveAfterReboot(loaded, LUnicodeString()); }), 5u);
}

TEST_F(FileTest, MoveAfterRebootWithoutTheFunctionFailsWithCallNotImplemented)
{
    machine.facts.SetFunctionLacking("MoveFileExW");
    StartLibrary();
    machine.files.MakeFile(u"C:\\x.sys", "");
    try {
        File::MoveAfterReboot(u"C:\\x.sys", LUnicodeString());
        FAIL() << "no exception";
    } catch (const File::AccessDeniedException&) {
        FAIL() << "wrong family member";
    } catch (const File::Exception& failure) {
        EXPECT_EQ(failure.GetWindowsError(), static_cast<unsigned int>(ERROR_CALL_NOT_IMPLEMENTED));
    }
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// Systems without wide functions reach files through the 8-bit functions,
// except for the path functions that have no 8-bit form here.
TEST_F(FileTest, WithoutWideFunctionsTheEightBitPathServesFiles)
{
    machine.facts.platformId = winsim::PlatformId::Windows9x;
    machine.facts.majorVersion = 4;
    machine.facts.minorVersion = 10;
    machine.facts.SetFunctionLacking("RtlGetVersion");
    machine.facts.SetFunctionLacking("RtlGetNtVersionNumbers");
    try {
        StartLibrary();
    } catch (const LBaseException& failure) {
        FAIL() << "library start-up failed at " << (failure.GetSignature() ? failure.GetSignature() : "?") << ":"
               << failure.GetLine();
    }
    machine.files.MakeFile(u"C:\\Caf\u00e9\\pilote.sys", "MZ");
    EXPECT_EQ(File::IsExist(u"C:\\Caf\u00e9\\pilote.sys"), 1u);
    EXPECT_EQ(File::GetAttributes(u"C:\\Caf\u00e9\\pilote.sys"), static_cast<unsigned int>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(Open(u"C:\\Caf\u00e9\\pilote.sys")->GetSize(), 2ull);
    File::Delete(u"C:\\Caf\u00e9\\pilote.sys");
    EXPECT_EQ(File::IsExist(u"C:\\Caf\u00e9\\pilote.sys"), 0u);
    // A name with no 8-bit form is not guessed at.
    EXPECT_EQ(ErrorCodeOf<File::InvalidFileNameException>([&] { Open(u"C:\\\u4e2d.sys"); }), 123u);
    EXPECT_CHECK_FAILS(File::GetFullPath(u"x"), "0");
    EXPECT_CHECK_FAILS(File::GetVolumeType(u"C:"), "0");
    EXPECT_CHECK_FAILS(File::GetDeviceMapping(u"C:"), "0");
}

}  // namespace
