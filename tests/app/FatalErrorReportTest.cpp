// The fatal-error message box: exact texts, caption and style.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/DriverInstaller.h"
#include "base/SystemErrorException.h"
#include "drivermanagement/BaseObject.h"
#include "support/AppTest.h"

namespace {

const std::string kHeader =
    "Unhandled exception in the Vazeraredu Ravuze Dodarevuz.\n"
    "Try restart the application, if the problem still persist, contact the\n"
    "customer support service and provide the information following.\n\n";

class FatalErrorReportTest : public TestSupport::AppTest {};

TEST_F(FatalErrorReportTest, WithoutAnExceptionEveryFieldIsUndefined)
{
    DriverInstaller::ShowFatalError(nullptr);
    ASSERT_EQ(1u, MessageBoxCount());
    EXPECT_EQ(kHeader + "Type: <undefined>\nLocation: <undefined>\nLine: <undefined>", LastMessageBoxText());
    EXPECT_EQ("Vazeraredu Ravuze Dodarevuz Fatal Error (V5.00.007.000, 19.10.07)", LastMessageBoxCaption());
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING), MessageBoxes().back().flags);
}

TEST_F(FatalErrorReportTest, AWindowsErrorShowsItsClassLocationLineAndCode)
{
    LCommon::System::WindowsErrorException error("void __cdecl X::Y(void)", 42, 5);
    DriverInstaller::ShowFatalError(&error);
    EXPECT_EQ(kHeader +
                  "Type: class LCommon::System::WindowsErrorException\nLocation: void __cdecl X::Y(void)\n"
                  "Line: 42\nError Code: 5\n",
              LastMessageBoxText());
}

TEST_F(FatalErrorReportTest, AnErrorCodeIsPrintedAsASignedNumber)
{
    LCommon::System::WindowsErrorException error("f", 1, 0xC0000001u);
    DriverInstaller::ShowFatalError(&error);
    EXPECT_EQ(kHeader + "Type: class LCommon::System::WindowsErrorException\nLocation: f\nLine: 1\nError Code: -1073741823\n",
              LastMessageBoxText());
}

TEST_F(FatalErrorReportTest, AnObjectModelExceptionHasNoErrorCodeLine)
{
    DriverManagement::BaseObject::SafeModeDetectedException error("void __cdecl Z(void)", 7);
    DriverInstaller::ShowFatalError(&error);
    EXPECT_EQ(kHeader +
                  "Type: class DriverManagement::BaseObject::SafeModeDetectedException\n"
                  "Location: void __cdecl Z(void)\nLine: 7",
              LastMessageBoxText());
}

TEST_F(FatalErrorReportTest, WithoutASignatureLocationAndLineStayUndefined)
{
    LCommon::System::WindowsErrorException error(nullptr, 99, 2);
    DriverInstaller::ShowFatalError(&error);
    EXPECT_EQ(kHeader +
                  "Type: class LCommon::System::WindowsErrorException\nLocation: <undefined>\nLine: <undefined>\n"
                  "Error Code: 2\n",
              LastMessageBoxText());
}

TEST_F(FatalErrorReportTest, ASignatureOf1024CharactersIsNotCopied)
{
    std::string fits(1023, 's');
    std::string tooLong(1024, 's');
    DriverManagement::BaseException first(fits.c_str(), 3);
    DriverInstaller::ShowFatalError(&first);
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("Location: " + fits + "\nLine: 3"));
    DriverManagement::BaseException second(tooLong.c_str(), 3);
    DriverInstaller::ShowFatalError(&second);
    EXPECT_NE(std::string::npos, LastMessageBoxText().find("Location: <undefined>\nLine: <undefined>"));
}

}  // namespace
