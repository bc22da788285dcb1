// File's path operations: the canonical form, full paths, volume paths with
// and without GetVolumePathNameW, volume types, device mappings and the
// resolution of substituted drives.
#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <string>

#include "support/AppTest.h"
#include "support/UnicodeText.h"
#include "FileErrorCode.h"
#include "system/File.h"

using LCommon::System::File;
using TestSupport::Text;

namespace {

class FilePathTest : public TestSupport::AppTest {
};

struct PathCase {
    const char16_t* path;
    const char16_t* expected;
};

// Each path through the operation gives its expected text.
void ExpectEach(LUnicodeString (*operation)(LUnicodeString), std::initializer_list<PathCase> cases)
{
    for (const PathCase& pathCase : cases) {
        EXPECT_EQ(Text(operation(pathCase.path)), pathCase.expected) << TestSupport::Narrow(pathCase.path);
    }
}

TEST_F(FilePathTest, NormalizePathGivesOneCanonicalForm)
{
    ExpectEach(File::NormalizePath, {
                                        {u"c:/dir//sub/", u"c:\\dir\\sub"},
                                        {u"\\??\\C:\\x", u"C:\\x"},
                                        {u"\\\\?\\UNC\\srv\\share\\f", u"\\\\srv\\share\\f"},
                                        {u"\\\\.\\unc\\srv\\share", u"\\\\srv\\share"},
                                        {u"\\\\server\\\\share", u"\\\\server\\share"},
                                        {u"\\\\.\\C:", u"C:"},
                                        {u"\\\\?\\C:\\Windows\\", u"C:\\Windows"},
                                        {u"\\\\.\\QmSync", u"\\\\.\\QmSync"},
                                        {u"C:\\", u"C:"},
                                        {u"", u""},
                                    });
}

TEST_F(FilePathTest, SmallTextOperations)
{
    EXPECT_TRUE(File::IsUncPath(u"//srv/share"));
    EXPECT_FALSE(File::IsUncPath(u"\\\\"));
    EXPECT_FALSE(File::IsUncPath(u"\\\\?\\C:\\x"));
    EXPECT_FALSE(File::IsUncPath(u"C:\\x"));

    LUnicodeString drive;
    LUnicodeString rest;
    File::SplitDrive(u"C:\\\\dir\\file", drive, rest);
    EXPECT_EQ(Text(drive), u"C:");
    EXPECT_EQ(Text(rest), u"dir\\file");
    File::SplitDrive(u"\\\\srv\\share", drive, rest);
    EXPECT_EQ(Text(drive), u"");
    EXPECT_EQ(Text(rest), u"\\\\srv\\share");

    EXPECT_EQ(Text(File::StripLeadingSeparators(u"\\/\\a\\b")), u"a\\b");
    EXPECT_EQ(Text(File::IncludeTrailingSeparator(u"C:\\dir/\\")), u"C:\\dir\\");
    EXPECT_EQ(Text(File::IncludeTrailingSeparator(u"C:")), u"C:\\");
}

TEST_F(FilePathTest, FullPathsOfAnyLength)
{
    machine.process.currentDirectory = u"C:\\Windows\\";
    EXPECT_EQ(Text(File::GetFullPath(u"system32\\..\\x.sys")), u"C:\\Windows\\x.sys");
    EXPECT_EQ(Text(File::GetFullPath(u"C:/a/b/")), u"C:\\a\\b");

    std::u16string longPath = u"C:";
    for (int i = 0; i < 40; ++i) {
        longPath += u"\\directory" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    }
    ASSERT_GT(longPath.size(), 400u);
    EXPECT_EQ(Text(File::GetFullPath(longPath.c_str())), longPath);

    machine.faults.FailOnCall("GetFullPathNameW", 1, ERROR_INVALID_NAME);
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { File::GetFullPath(u"x"); }), 123u);
}

TEST_F(FilePathTest, VolumePathsAndTheLegacyFallback)
{
    machine.files.AddShare(u"srv", u"share");
    EXPECT_EQ(Text(File::GetVolumePath_New(u"C:\\windows\\system32")), u"C:");
    EXPECT_EQ(Text(File::GetVolumePath(u"\\\\srv\\share\\a\\b")), u"\\\\srv\\share");

    EXPECT_EQ(Text(File::GetVolumePath_Legacy(u"C:\\Windows\\system32")), u"C:");
    EXPECT_EQ(Text(File::GetVolumePath_Legacy(u"\\\\srv\\share\\a\\b")), u"\\\\srv\\share");
    EXPECT_EQ(ErrorCodeOf<File::InvalidPathNameException>([&] { File::GetVolumePath_Legacy(u"\\\\srv"); }), 123u);

    // A path longer than the first 32 characters of room still comes back.
    machine.files.AddShare(u"a-server-with-a-long-name", u"and-a-long-share-name");
    EXPECT_EQ(Text(File::GetVolumePath_New(u"\\\\a-server-with-a-long-name\\and-a-long-share-name\\f")),
              u"\\\\a-server-with-a-long-name\\and-a-long-share-name");

    machine.facts.SetFunctionLacking("GetVolumePathNameW");
    StartLibrary();
    EXPECT_EQ(ErrorCodeOf<File::NotSupportedException>([&] { File::GetVolumePath_New(u"C:\\x"); }), 120u);
    EXPECT_EQ(Text(File::GetVolumePath(u"C:\\Windows")), u"C:");
    EXPECT_EQ(Text(File::GetVolumePath(u"\\\\srv\\share\\a")), u"\\\\srv\\share");
}

TEST_F(FilePathTest, VolumeTypes)
{
    machine.files.AddDrive(u'E', winsim::DriveType::CdRom);
    machine.files.AddShare(u"srv", u"share", u'Z');
    EXPECT_EQ(File::GetVolumeType(u"C:"), File::VolumeFixed);
    EXPECT_EQ(File::GetVolumeType(u"E:\\\\"), File::VolumeCdRom);
    EXPECT_EQ(File::GetVolumeType(u"Z:"), File::VolumeRemote);
    EXPECT_EQ(File::GetVolumeType(u"\\\\srv\\share"), File::VolumeRemote);
    EXPECT_EQ(ErrorCodeOf<File::InvalidPathNameException>([&] { File::GetVolumeType(u"Q:"); }), 123u);
}

TEST_F(FilePathTest, DeviceMappingsAndSubstitutedDrives)
{
    EXPECT_EQ(Text(File::GetDeviceMapping(u"C:\\Windows")), u"\\Device\\HarddiskVolume1");
    EXPECT_EQ(ErrorCodeOf<File::Exception>([&] { File::GetDeviceMapping(u"Q:"); }), 2u);

    machine.files.MakeDirectory(u"C:\\data\\inner");
    ASSERT_TRUE(DefineDosDeviceW(0, u"S:", u"C:\\data"));
    ASSERT_TRUE(DefineDosDeviceW(0, u"T:", u"S:\\inner\\"));
    EXPECT_EQ(Text(File::GetDeviceMapping(u"S:")), u"\\??\\C:\\data");
    ExpectEach(File::ResolveSubstDriveInFullPath, {
                                                      {u"S:\\x", u"C:\\data\\x"},
                                                      {u"S:", u"C:\\data"},
                                                      {u"t:/deep//file.sys", u"C:\\data\\inner\\deep\\file.sys"},
                                                      {u"C:\\Windows\\", u"C:\\Windows"},
                                                      {u"\\\\srv\\share\\f", u"\\\\srv\\share\\f"},
                                                      {u"relative\\f", u"relative\\f"},
                                                  });

    // A mapping too short to be a target, and a loop of substitutions, are
    // invalid paths rather than a wrong answer or a crash.
    ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"R:", u"x"));
    EXPECT_EQ(ErrorCodeOf<File::InvalidPathNameException>([&] { File::ResolveSubstDriveInFullPath(u"R:\\f"); }), 123u);
    ASSERT_TRUE(DefineDosDeviceW(0, u"U:", u"V:\\"));
    ASSERT_TRUE(DefineDosDeviceW(0, u"V:", u"U:\\"));
    EXPECT_EQ(ErrorCodeOf<File::InvalidPathNameException>([&] { File::ResolveSubstDriveInFullPath(u"U:\\f"); }), 123u);
}

}  // namespace
