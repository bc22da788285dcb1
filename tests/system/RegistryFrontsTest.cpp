// The registry on a system without wide functions: opening and values go
// through the 8-bit functions with converted text; the rest fails its check.
#include <windows.h>

#include <string>
#include <vector>
#include <winsim/Registry.h>

#include "base/LMessageException.h"
#include "support/AppTest.h"
#include "system/RegistryFronts.h"
#include "system/RegistryKey.h"
#include "system/SystemFronts.h"

namespace {

using LCommon::System::RegistryKey;

class RegistryFrontsTest : public TestSupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        machine.registry.CreateKey(u"HKLM\\SOFTWARE\\Quillmarsh\\Sub");
        LCommon::System::SetWideFunctionsAvailable(false);
    }
    void TearDown() override
    {
        LCommon::System::SetWideFunctionsAvailable(true);
        AppTest::TearDown();
    }

    const winsim::Registry::Value* Stored(const char16_t* name)
    {
        return machine.registry.FindKey(u"HKLM\\SOFTWARE\\Quillmarsh")->FindValue(name);
    }
};

std::vector<BYTE> Utf16Bytes(const std::u16string& text)
{
    return winsim::UnitBytes(text, false);
}

TEST_F(RegistryFrontsTest, ValuesTravelThroughTheEightBitFunctions)
{
    LPtrRef<RegistryKey> key =
        RegistryKey::GetLocalMachine()->Open(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessAll);
    key->SetStringValue(u"Caf\u00e9", u"\u20ac 5");
    key->SetExpandStringValue(u"Empty", u"");
    key->SetBinaryValue(u"Bytes", LBuffer("\x00\xff\x10", 3));
    EXPECT_EQ(machine.faults.CallCount("RegSetValueExW"), 0u);
    EXPECT_EQ(machine.faults.CallCount("RegSetValueExA"), 3u);

    // Stored as UTF-16 again, with exactly one terminator.
    ASSERT_NE(Stored(u"CAF\u00c9"), nullptr);
    EXPECT_EQ(Stored(u"Caf\u00e9")->data, Utf16Bytes(std::u16string(u"\u20ac 5\0", 4)));
    EXPECT_EQ(Stored(u"Empty")->data, (std::vector<BYTE>{0, 0}));
    EXPECT_EQ(Stored(u"Empty")->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(Stored(u"Bytes")->data, (std::vector<BYTE>{0x00, 0xFF, 0x10}));

    EXPECT_EQ(key->GetValue(u"caf\u00e9")->GetStringData(), LUnicodeString(u"\u20ac 5"));
    EXPECT_EQ(key->GetValue(u"Bytes")->GetBinaryData().Size(), 3u);
    EXPECT_EQ(machine.faults.CallCount("RegQueryValueExW"), 0u);
    EXPECT_EQ(machine.faults.CallCount("RegOpenKeyExW"), 0u);
    LPtrRef<RegistryKey> sub = key->Open(u"Sub", RegistryKey::AccessRead);
    EXPECT_EQ(sub->GetValue(u"x", RegistryKey::Value::CreateInt32(4))->GetInt32Data(), 4u);
}

TEST_F(RegistryFrontsTest, QueryFrontKeepsTheSizeRulesInUnits)
{
    machine.registry.FindKey(u"HKLM\\SOFTWARE\\Quillmarsh")
        ->SetValue(u"Text", REG_SZ, Utf16Bytes(std::u16string(u"abcdef\0", 7)));
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(LCommon::System::RegQueryValueExU(HKEY_LOCAL_MACHINE, u"SOFTWARE", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    ASSERT_EQ(LCommon::System::RegOpenKeyExU(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quillmarsh", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(LCommon::System::RegQueryValueExU(key, u"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    char16_t buffer[8];
    size = 6;
    EXPECT_EQ(LCommon::System::RegQueryValueExU(key, u"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    size = sizeof(buffer);
    ASSERT_EQ(LCommon::System::RegQueryValueExU(key, u"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buffer, size / 2), std::u16string(u"abcdef\0", 7));
    RegCloseKey(key);
}

TEST_F(RegistryFrontsTest, OperationsWithoutAnEightBitFormFailTheirCheck)
{
    LPtrRef<RegistryKey> key =
        RegistryKey::GetLocalMachine()->Open(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessAll);
    int failures = 0;
    auto expectCheck = [&](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no check failed";
        } catch (const LMessageException& failure) {
            EXPECT_EQ(std::string(failure.GetMessage()), "Assertion failed, 0");
            ++failures;
        }
    };
    expectCheck([&] { key->Create(u"New", RegistryKey::AccessAll); });
    expectCheck([&] { key->Delete(u"Sub"); });
    expectCheck([&] { key->DeleteValue(u"x"); });
    expectCheck([&] { key->GetChilds(); });
    EXPECT_EQ(failures, 4);
    EXPECT_NE(machine.registry.FindKey(u"HKLM\\SOFTWARE\\Quillmarsh\\Sub"), nullptr);
}

}  // namespace
