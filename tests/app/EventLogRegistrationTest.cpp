// "/eventlog:register": the host application's event source names this
// installer as its message file, merged into what is registered already.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/EventLogRegistration.h"
#include "app/ExitCodes.h"
#include "support/AppTest.h"
#include "support/UnicodeText.h"
#include "system/OsVersion.h"
#include "system/RegistryKey.h"

using LCommon::System::RegistryKey;
using TestSupport::Text;

namespace {

const char16_t kSourceKey[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quillmarsh";
const char16_t kPath[] = u"C:\\Program Files\\Quillmarsh\\qmdrvinst.exe";

class EventLogRegistrationTest : public TestSupport::AppTest {
protected:
    LPtrRef<RegistryKey> SourceKey()
    {
        return RegistryKey::GetLocalMachine()->Create(LUnicodeString(kSourceKey), RegistryKey::AccessAll);
    }
    std::u16string MessageFiles()
    {
        LPtrRef<RegistryKey::Value> value = SourceKey()->GetValue(LUnicodeString(u"EventMessageFile"));
        EXPECT_EQ(static_cast<unsigned int>(REG_EXPAND_SZ), value->GetType());
        return Text(value->GetExpandStringData());
    }
    unsigned int Types() { return SourceKey()->GetValue(LUnicodeString(u"TypesSupported"))->GetInt32Data(); }
    int Register(const char16_t* path = kPath) { return RegisterEventLogSource(LUnicodeString(path)); }
};

TEST_F(EventLogRegistrationTest, TheFirstRegistrationCreatesTheKeyWithBothValues)
{
    EXPECT_EQ(0, Register());
    EXPECT_EQ(kPath, MessageFiles());
    EXPECT_EQ(7u, Types());
    LPtrRef<RegistryKey::Value> raw = SourceKey()->GetValue(LUnicodeString(u"EventMessageFile"));
    EXPECT_EQ((std::char_traits<char16_t>::length(kPath) + 1) * 2, raw->GetData().Size());
}

// A list written with an odd byte count (by a tool that counted bytes
// wrongly) keeps its files; the odd last byte is no character.
TEST_F(EventLogRegistrationTest, AnOddSizedListKeepsItsFiles)
{
    const std::u16string other = u"C:\\Windows\\other.dll";
    std::vector<BYTE> data;
    for (char16_t unit : other) {
        data.push_back(static_cast<BYTE>(unit));
        data.push_back(static_cast<BYTE>(unit >> 8));
    }
    data.push_back(0);  // half a terminator
    machine.registry.CreateKey(u"HKEY_LOCAL_MACHINE\\" + std::u16string(kSourceKey))
        ->SetValue(u"EventMessageFile", REG_EXPAND_SZ, data);

    EXPECT_EQ(0, Register());
    EXPECT_EQ(other + u";" + kPath, MessageFiles());
}

TEST_F(EventLogRegistrationTest, AListThatCannotBeReadIsNotOverwritten)
{
    ASSERT_EQ(0, Register(u"C:\\Windows\\other.dll"));
    machine.faults.FailOnCall("RegQueryValueExW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ExitCode::RegistryFailure, Register());
    EXPECT_EQ(u"C:\\Windows\\other.dll", MessageFiles());
}

TEST_F(EventLogRegistrationTest, ASecondRunChangesNothing)
{
    ASSERT_EQ(0, Register());
    // A write would fail now: nothing is written.
    machine.faults.FailOnCall("RegSetValueExW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(0, Register());
    EXPECT_EQ(kPath, MessageFiles());
}

TEST_F(EventLogRegistrationTest, AnotherFileInTheListGetsThePathAppended)
{
    SourceKey()->SetValue(LUnicodeString(u"EventMessageFile"),
                          RegistryKey::Value::CreateExpandString(LUnicodeString(u"%SystemRoot%\\other.dll")));
    EXPECT_EQ(0, Register());
    EXPECT_EQ(std::u16string(u"%SystemRoot%\\other.dll;") + kPath, MessageFiles());
}

TEST_F(EventLogRegistrationTest, ThePathIsComparedWithItsLetterCase)
{
    SourceKey()->SetValue(LUnicodeString(u"EventMessageFile"),
                          RegistryKey::Value::CreateString(LUnicodeString(u"c:\\program files\\quillmarsh\\qmdrvinst.exe")));
    EXPECT_EQ(0, Register());
    EXPECT_EQ(std::u16string(u"c:\\program files\\quillmarsh\\qmdrvinst.exe;") + kPath, MessageFiles());
}

TEST_F(EventLogRegistrationTest, TheTypeBitsAreAddedToWhatIsThere)
{
    SourceKey()->SetValue(LUnicodeString(u"TypesSupported"), RegistryKey::Value::CreateInt32(8));
    EXPECT_EQ(0, Register());
    EXPECT_EQ(15u, Types());

    SourceKey()->SetValue(LUnicodeString(u"TypesSupported"), RegistryKey::Value::CreateInt32(15));
    machine.faults.FailOnCall("RegSetValueExW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(0, Register());
    EXPECT_EQ(15u, Types());
}

// Whatever its type, a value of up to four bytes is read as a little-endian
// number; a longer one counts as no setting and is replaced.
TEST_F(EventLogRegistrationTest, ATypesValueOfAnotherFormIsReadByItsBytes)
{
    auto key = machine.registry.CreateKey(u"HKEY_LOCAL_MACHINE\\" + std::u16string(kSourceKey));
    key->SetValue(u"TypesSupported", REG_BINARY, std::vector<BYTE>{0x08, 0x00});
    EXPECT_EQ(0, Register());
    EXPECT_EQ(15u, Types());

    key = machine.registry.CreateKey(u"HKEY_LOCAL_MACHINE\\" + std::u16string(kSourceKey));
    key->SetValue(u"TypesSupported", REG_BINARY, std::vector<BYTE>{0x08, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(0, Register());
    EXPECT_EQ(7u, Types());
}

TEST_F(EventLogRegistrationTest, RegistryFailuresAnswer0xC0000001)
{
    machine.facts.isAdministrator = false;
    EXPECT_EQ(ExitCode::RegistryFailure, Register());
    machine.facts.isAdministrator = true;

    // A value written before the failure stays written.
    machine.faults.FailOnCall("RegSetValueExW", 2, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ExitCode::RegistryFailure, Register());
    EXPECT_EQ(kPath, MessageFiles());
}

class EventLogCommandTest : public MachineTest {};

TEST_F(EventLogCommandTest, TheCommandRegistersTheProgramWithAnExeExtension)
{
    machine.process.SetModulePath(u"C:\\Setup\\qmdrvinst.tmp");
    SetArguments({u"/EVENTLOG:REGISTER"});
    LCommon::ResetOsVersionProbe();
    EXPECT_EQ(0, WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT));

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, KEY_READ, &key));
    char16_t text[MAX_PATH] = {};
    DWORD size = sizeof(text);
    DWORD type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"EventMessageFile", nullptr, &type,
                                              reinterpret_cast<BYTE*>(text), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
    EXPECT_EQ(u"C:\\Setup\\qmdrvinst.exe", std::u16string(text));
    RegCloseKey(key);
}

}  // namespace
