// The message-file path of "/eventlog:register": the module path with ".exe".
#include <gtest/gtest.h>

#include <string>

#include "app/MessageFilePath.h"
#include "base/LUnicodeStringException.h"
#include "support/AppTest.h"
#include "support/UnicodeText.h"

namespace {

std::u16string Replaced(const char16_t* path)
{
    return TestSupport::Text(ReplaceExtensionWithExe(LUnicodeString(path)));
}

TEST(MessageFilePath, TheExtensionOfTheFileNameIsReplaced)
{
    EXPECT_EQ(u"C:\\Program Files\\Q\\qmdrvinst.exe", Replaced(u"C:\\Program Files\\Q\\qmdrvinst.exe"));
    EXPECT_EQ(u"C:\\q\\setup.exe", Replaced(u"C:\\q\\setup.tmp"));
    EXPECT_EQ(u"C:\\q\\archive.tar.exe", Replaced(u"C:\\q\\archive.tar.gz"));
    EXPECT_EQ(u"C:\\dir.d\\name.exe", Replaced(u"C:\\dir.d\\name"));
    EXPECT_EQ(u"\\\\server\\share\\x.exe", Replaced(u"\\\\server\\share\\x.dll"));
    EXPECT_EQ(u"C:name.exe", Replaced(u"C:name.bin"));
    EXPECT_EQ(u"C:/a.b/c.exe", Replaced(u"C:/a.b/c"));
}

class ModulePathTest : public TestSupport::AppTest {};

TEST_F(ModulePathTest, ALongModulePathIsReadWhole)
{
    std::u16string directory = u"C:\\" + std::u16string(300, u'd');
    machine.process.SetModulePath(directory + u"\\inst.bin");
    LUnicodeString path = BuildMessageFilePath();
    EXPECT_EQ(directory + u"\\inst.exe", TestSupport::Text(path));
}

TEST_F(ModulePathTest, AnUnreadableModulePathRaisesTheStringException)
{
    machine.faults.FailOnCall("GetModuleFileNameW", 1, ERROR_NOT_ENOUGH_MEMORY);
    try {
        BuildMessageFilePath();
        FAIL() << "no exception";
    } catch (const LUnicodeStringException& e) {
        LUnicodeString expected(u"Unable to get module file name");
        EXPECT_TRUE(e.GetMessage() == expected);
    }
}

}  // namespace
