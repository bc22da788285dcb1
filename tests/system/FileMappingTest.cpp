// FileMapping, FileMappingView and LFileMapping on a simulated machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "base/CheckFailure.h"
#include "support/AppTest.h"
#include "system/File.h"
#include "system/FileMapping.h"
#include "system/FileMappingView.h"
#include "system/LFileMapping.h"

using LCommon::System::File;
using LCommon::System::FileMapping;
using LCommon::System::FileMappingView;

namespace {

class FileMappingTest : public TestSupport::AppTest {
protected:
    std::string Contents(const char16_t* path)
    {
        std::vector<unsigned char> bytes = machine.files.Find(path)->Contents();
        return std::string(bytes.begin(), bytes.end());
    }

    // The line of the LFileMapping exception the statement raised; 0 when none.
    template <class Statement>
    int LineOf(Statement statement)
    {
        try {
            statement();
        } catch (const LFileMapping::Exception& failure) {
            return failure.GetLine();
        }
        return 0;
    }
};

TEST_F(FileMappingTest, AViewKeepsItsMappingAndFileAlive)
{
    machine.files.MakeFile(u"C:\\image.bin", "0123456789");
    LPtrRef<FileMappingView> view;
    {
        LPtrRef<File> file(new File(u"C:\\image.bin", FileMapping::ToFileAccess(FileMapping::ReadWrite), 0, 0,
                                    OPEN_EXISTING));
        LPtrRef<FileMapping> mapping(new FileMapping(file, FileMapping::ReadWrite, 0));
        view = LPtrRef<FileMappingView>(new FileMappingView(mapping, FileMappingView::Write, 0, 0));
    }
    char* base = static_cast<char*>(view->GetBase());
    EXPECT_EQ(std::string(base, 10), "0123456789");
    std::memcpy(base, "ab", 2);
    EXPECT_EQ(machine.views.Count(), 1u);
    EXPECT_EQ(machine.handles.Count(), 2u);  // the file and the mapping
    view = LPtrRef<FileMappingView>();
    EXPECT_EQ(machine.views.Count(), 0u);
    EXPECT_EQ(machine.handles.Count(), 0u);
    EXPECT_EQ(Contents(u"C:\\image.bin"), "ab23456789");
}

TEST_F(FileMappingTest, AccessTablesAndFailures)
{
    EXPECT_EQ(FileMapping::ToFileAccess(FileMapping::Read), File::Read);
    EXPECT_EQ(FileMapping::ToFileAccess(FileMapping::WriteCopy), File::ReadWrite);
    EXPECT_EQ(FileMapping::ToFileAccess(FileMapping::ExecuteRead), File::ReadExecute);
    EXPECT_EQ(FileMapping::ToFileAccess(FileMapping::ExecuteReadWrite), File::ReadWriteExecute);
    EXPECT_EQ(FileMappingView::ToMappingAccess(FileMappingView::Copy), FileMapping::WriteCopy);
    EXPECT_CHECK_FAILS(FileMapping::ToFileAccess(static_cast<FileMapping::AccessType>(5)), "Unreachable point");

    machine.files.MakeFile(u"C:\\code.bin", "code");
    LPtrRef<File> file(new File(u"C:\\code.bin", File::ReadExecute, FILE_SHARE_READ, 0, OPEN_EXISTING));
    LPtrRef<FileMapping> mapping(new FileMapping(file, FileMapping::ExecuteRead, 0));
    LPtrRef<FileMappingView> executable(new FileMappingView(mapping, FileMappingView::ExecuteRead, 0, 4));
    EXPECT_EQ(std::string(static_cast<const char*>(executable->GetBase()), 4), "code");
    // A mapping wider than its read-only file, a view past the end.
    try {
        FileMapping tooWide(file, FileMapping::ExecuteRead, 5);
        FAIL() << "no exception";
    } catch (const FileMapping::Exception& failure) {
        EXPECT_EQ(failure.GetWindowsError(), static_cast<unsigned int>(ERROR_NOT_ENOUGH_MEMORY));
    }
    try {
        FileMappingView pastTheEnd(mapping, FileMappingView::Read, 0, 5);
        FAIL() << "no exception";
    } catch (const FileMappingView::Exception& failure) {
        EXPECT_EQ(failure.GetWindowsError(), static_cast<unsigned int>(ERROR_ACCESS_DENIED));
    }
}

TEST_F(FileMappingTest, LFileMappingReadsAndWritesWholeFiles)
{
    machine.files.MakeFile(u"C:\\payload.bin", "payload");
    {
        LFileMapping reading(u"C:\\payload.bin", LFileMapping::Read, 0);
        EXPECT_EQ(reading.GetSize(), 7u);
        EXPECT_EQ(std::string(static_cast<const char*>(reading.GetBase()), 7), "payload");
    }
    {
        LFileMapping writing(u"C:\\payload.bin", LFileMapping::ReadWrite, 0);
        std::memcpy(writing.GetBase(), "PAY", 3);
    }
    EXPECT_EQ(Contents(u"C:\\payload.bin"), "PAYload");
    {
        LFileMapping created(u"C:\\created.bin", LFileMapping::Create, 5);
        EXPECT_EQ(created.GetSize(), 5u);
        std::memcpy(created.GetBase(), "fresh", 5);
    }
    EXPECT_EQ(Contents(u"C:\\created.bin"), "fresh");
    EXPECT_EQ(machine.handles.Count(), 0u);
    EXPECT_EQ(machine.views.Count(), 0u);
}

TEST_F(FileMappingTest, LFileMappingFailuresCarryTheirLinesAndLeaveNothingOpen)
{
    EXPECT_EQ(LineOf([] { LFileMapping missing(u"C:\\missing.bin", LFileMapping::Read, 0); }), 32);
    machine.process.debuggerAttached = true;
    unsigned int breaks = machine.records.debugBreaks;
    EXPECT_EQ(LineOf([] { LFileMapping missing(u"C:\\missing.bin", LFileMapping::Read, 0); }), 32);
    EXPECT_GT(machine.records.debugBreaks, breaks);
    machine.process.debuggerAttached = false;

    machine.files.MakeFile(u"C:\\empty.bin", "");
    EXPECT_EQ(LineOf([] { LFileMapping empty(u"C:\\empty.bin", LFileMapping::Read, 0); }), 49);
    EXPECT_EQ(LineOf([] { LFileMapping fresh(u"C:\\fresh.bin", LFileMapping::ReadWrite, 0); }), 49);
    // A file too large for a 32-bit size is refused, not mapped in part.
    machine.files.MakeFile(u"C:\\huge.bin", "").size = 0x100000010ull;
    EXPECT_EQ(LineOf([] { LFileMapping huge(u"C:\\huge.bin", LFileMapping::Read, 0); }), 49);

    machine.files.MakeFile(u"C:\\data.bin", "data");
    machine.faults.FailOnCall("CreateFileMappingW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LineOf([] { LFileMapping data(u"C:\\data.bin", LFileMapping::Read, 0); }), 65);
    machine.faults.FailOnCall("MapViewOfFile", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LineOf([] { LFileMapping data(u"C:\\data.bin", LFileMapping::Read, 0); }), 82);
    machine.faults.FailOnCall("SetEndOfFile", 1, ERROR_ACCESS_DENIED);
    EXPECT_CHECK_FAILS(LFileMapping(u"C:\\new.bin", LFileMapping::Create, 16), "SetEndOfFile( m_file ) == 1");
    EXPECT_CHECK_FAILS(LFileMapping(u"C:\\data.bin", static_cast<LFileMapping::AccessType>(3), 0),
                       "Unreachable point");

    EXPECT_EQ(machine.handles.Count(), 0u);
    // Nothing was left open: the file can be opened exclusively.
    HANDLE exclusive = CreateFileW(u"C:\\data.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    CloseHandle(exclusive);
}

}  // namespace
