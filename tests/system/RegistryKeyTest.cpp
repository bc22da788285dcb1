// RegistryKey on a simulated machine: the exception families, buffer growth,
// the string rules, subkey listing and tree deletion.
#include <windows.h>

#include <string>
#include <vector>

#include "base/LMessageException.h"
#include "support/AppTest.h"
#include "system/FileErrorCode.h"
#include "system/RegistryKey.h"

namespace {

using LCommon::System::RegistryKey;
using LCommon::System::WindowsErrorException;

class RegistryKeyTest : public TestSupport::AppTest {
protected:
    LPtrRef<RegistryKey> Software()
    {
        return RegistryKey::GetLocalMachine()->Create(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessAll);
    }

    void Store(const std::u16string& path, const std::u16string& name, DWORD type, std::vector<BYTE> data)
    {
        machine.registry.CreateKey(path)->SetValue(name, type, std::move(data));
    }

    static std::string Message(const LMessageException& failure) { return failure.GetMessage(); }
};

TEST_F(RegistryKeyTest, ErrorsSelectTheirExceptionClass)
{
    LPtrRef<RegistryKey> root = RegistryKey::GetLocalMachine();
    try {
        root->Open(u"SOFTWARE\\Missing", RegistryKey::AccessRead);
        ADD_FAILURE() << "opened a missing key";
    } catch (const RegistryKey::KeyNotFoundException& error) {
        EXPECT_EQ(error.GetWindowsError(), 2u);
        EXPECT_NE(std::string(error.GetSignature()).find("Open"), std::string::npos) << error.GetSignature();
        EXPECT_GT(error.GetLine(), 0);
    }
    // The family and every Windows failure catch it too.
    EXPECT_EQ(ErrorCodeOf<RegistryKey::NotFoundException>([&] { root->Open(u"Missing", RegistryKey::AccessRead); }),
              2u);
    EXPECT_EQ(ErrorCodeOf<WindowsErrorException>([&] { root->Delete(u"Missing"); }), 2u);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::KeyNotFoundException>([&] { root->Delete(u"Missing"); }), 2u);
    EXPECT_FALSE(root->IsKeyExist(u"Missing"));
    EXPECT_TRUE(root->IsKeyExist(u"system\\currentcontrolset"));

    LPtrRef<RegistryKey> key = Software();
    EXPECT_EQ(ErrorCodeOf<RegistryKey::ValueNotFoundException>([&] { key->GetValue(u"Missing"); }), 2u);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::ValueNotFoundException>([&] { key->DeleteValue(u"Missing"); }), 2u);

    // Creating has no "not found" case: a 2 there is a plain failure.
    machine.faults.FailOnCall("RegCreateKeyExW", 1, ERROR_FILE_NOT_FOUND);
    try {
        key->Create(u"Child", RegistryKey::AccessAll);
        ADD_FAILURE() << "the injected failure did not arrive";
    } catch (const RegistryKey::NotFoundException&) {
        ADD_FAILURE() << "Create reported a missing key";
    } catch (const RegistryKey::Exception& error) {
        EXPECT_EQ(error.GetWindowsError(), 2u);
    }

    // A key deleted behind an open object: the object stays usable, the
    // system's answer arrives as the family's general case.
    LPtrRef<RegistryKey> child = key->Create(u"Child", RegistryKey::AccessAll);
    key->Delete(u"Child");
    EXPECT_EQ(ErrorCodeOf<RegistryKey::Exception>([&] { child->SetStringValue(u"v", u"x"); }),
              static_cast<unsigned int>(ERROR_KEY_DELETED));
}

TEST_F(RegistryKeyTest, GetValueGrowsToTheReportedSize)
{
    std::vector<BYTE> hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i) {
        hundred[i] = static_cast<BYTE>(i);
    }
    Store(u"HKLM\\SOFTWARE\\Quillmarsh", u"Hundred", REG_BINARY, hundred);
    LPtrRef<RegistryKey> key = RegistryKey::GetLocalMachine()->Open(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessRead);
    const unsigned int callsBefore = machine.faults.CallCount("RegQueryValueExW");
    LPtrRef<RegistryKey::Value> value = key->GetValue(u"hundred");
    EXPECT_EQ(machine.faults.CallCount("RegQueryValueExW") - callsBefore, 2u) << "32 bytes, then the 100 reported";
    ASSERT_EQ(value->GetData().Size(), 100u);
    EXPECT_EQ(std::vector<BYTE>(value->GetData().Data(), value->GetData().Data() + 100), hundred);
    EXPECT_EQ(value->GetBinaryData().Size(), 100u);

    // A system that keeps answering "more data" without a size is not
    // followed forever.
    machine.faults.FailFromCall("RegQueryValueExW", 1, ERROR_MORE_DATA);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::Exception>([&] { key->GetValue(u"Hundred"); }),
              static_cast<unsigned int>(ERROR_MORE_DATA));
}

TEST_F(RegistryKeyTest, DefaultValueOnlyForAMissingValue)
{
    LPtrRef<RegistryKey> key = Software();
    LPtrRef<RegistryKey::Value> fallback = RegistryKey::Value::CreateInt32(7);
    EXPECT_EQ(key->GetValue(u"Missing", fallback).Get(), fallback.Get());
    key->SetValue(u"Present", RegistryKey::Value::CreateInt32(0x01020304));
    EXPECT_EQ(key->GetValue(u"Present", fallback)->GetInt32Data(), 0x01020304u);

    LPtrRef<RegistryKey> setOnly =
        RegistryKey::GetLocalMachine()->Open(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessSetValue);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::AccessDeniedException>([&] { setOnly->GetValue(u"Missing", fallback); }), 5u);
}

TEST_F(RegistryKeyTest, StringValuesAndTypedGetters)
{
    LPtrRef<RegistryKey> key = Software();
    key->SetStringValue(u"Empty", u"");
    const winsim::Registry::Value* stored =
        machine.registry.FindKey(u"HKLM\\SOFTWARE\\Quillmarsh")->FindValue(u"Empty");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored->data, (std::vector<BYTE>{0, 0}));
    key->SetExpandStringValue(u"Path", u"%SystemRoot%\\x");
    EXPECT_EQ(key->GetValue(u"Path")->GetExpandStringData(), LUnicodeString(u"%SystemRoot%\\x"));
    EXPECT_EQ(key->GetValue(u"Empty")->GetStringData().Length(), 0u);

    // Without a terminator, with text after the first zero, with an odd byte.
    Store(u"HKLM\\SOFTWARE\\Quillmarsh", u"Bare", REG_SZ, {'a', 0, 'b', 0});
    Store(u"HKLM\\SOFTWARE\\Quillmarsh", u"Garbage", REG_SZ, {'a', 0, 0, 0, 'z', 0});
    Store(u"HKLM\\SOFTWARE\\Quillmarsh", u"Odd", REG_SZ, {'a', 0, 'b'});
    EXPECT_EQ(key->GetValue(u"Bare")->GetStringData(), LUnicodeString(u"ab"));
    EXPECT_EQ(key->GetValue(u"Garbage")->GetStringData(), LUnicodeString(u"a"));
    EXPECT_EQ(key->GetValue(u"Odd")->GetStringData(), LUnicodeString(u"a"));

    key->SetValue(u"Number", RegistryKey::Value::CreateInt32(9));
    key->SetBinaryValue(u"Bytes", LBuffer("\x01\x02", 2));
    const unsigned int mismatch = ERROR_INVALID_DATATYPE;
    EXPECT_EQ(ErrorCodeOf<RegistryKey::ValueTypeMismatchException>([&] { key->GetValue(u"Number")->GetStringData(); }),
              mismatch);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::ValueTypeMismatchException>([&] { key->GetValue(u"Path")->GetStringData(); }),
              mismatch);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::ValueTypeMismatchException>([&] { key->GetValue(u"Bare")->GetInt32Data(); }),
              mismatch);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::ValueTypeMismatchException>([&] { key->GetValue(u"Number")->GetBinaryData(); }),
              mismatch);
    EXPECT_EQ(key->GetValue(u"Bytes")->GetType(), static_cast<uint32_t>(REG_BINARY));

    Store(u"HKLM\\SOFTWARE\\Quillmarsh", u"Short", REG_DWORD, {1, 0});
    LPtrRef<RegistryKey::Value> shortNumber = key->GetValue(u"Short");
    try {
        shortNumber->GetInt32Data();
        ADD_FAILURE() << "a 2-byte number was read";
    } catch (const LMessageException& failure) {
        EXPECT_EQ(Message(failure), "Assertion failed, m_data.Size() >= sizeof( uint32 )");
    }
}

TEST_F(RegistryKeyTest, ChildsInOrderWithLongNamesWhole)
{
    LPtrRef<RegistryKey> key = Software();
    EXPECT_EQ(key->GetChilds().Length(), 0u);
    const std::u16string longName(50, u'L');
    key->Create(longName.c_str(), RegistryKey::AccessRead);
    key->Create(u"beta", RegistryKey::AccessRead);
    key->Create(u"Alpha", RegistryKey::AccessRead);
    LUnicodeStringArray childs = key->GetChilds();
    ASSERT_EQ(childs.Length(), 3u);
    EXPECT_EQ(childs[0], LUnicodeString(u"Alpha"));
    EXPECT_EQ(childs[1], LUnicodeString(u"beta"));
    EXPECT_EQ(childs[2], LUnicodeString(longName.c_str()));
}

TEST_F(RegistryKeyTest, DeleteTreeRemovesEveryLevel)
{
    LPtrRef<RegistryKey> key = Software();
    key->Create(u"Tree\\One\\Leaf", RegistryKey::AccessAll)->SetStringValue(u"v", u"x");
    key->Create(u"Tree\\Two", RegistryKey::AccessAll);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::AccessDeniedException>([&] { key->Delete(u"Tree"); }), 5u)
        << "a key with subkeys is not deleted";
    key->DeleteTree(u"Tree");
    EXPECT_FALSE(key->IsKeyExist(u"Tree"));
    EXPECT_EQ(machine.registry.FindKey(u"HKLM\\SOFTWARE\\Quillmarsh")->Subkeys().size(), 0u);
    EXPECT_EQ(ErrorCodeOf<RegistryKey::KeyNotFoundException>([&] { key->DeleteTree(u"Tree"); }), 2u);
}

TEST_F(RegistryKeyTest, StandardUserIsDeniedChangesUnderLocalMachine)
{
    Store(u"HKLM\\SOFTWARE\\Quillmarsh\\Sub", u"v", REG_DWORD, {3, 0, 0, 0});
    machine.facts.isAdministrator = false;
    LPtrRef<RegistryKey> root = RegistryKey::GetLocalMachine();
    using Denied = RegistryKey::AccessDeniedException;
    EXPECT_EQ(ErrorCodeOf<Denied>([&] { root->Create(u"SOFTWARE\\New", RegistryKey::AccessAll); }), 5u);
    EXPECT_EQ(ErrorCodeOf<Denied>([&] { root->Open(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessWrite); }), 5u);
    EXPECT_EQ(ErrorCodeOf<Denied>([&] { root->DeleteTree(u"SOFTWARE\\Quillmarsh"); }), 5u);
    LPtrRef<RegistryKey> readable = root->Open(u"SOFTWARE\\Quillmarsh", RegistryKey::AccessRead);
    EXPECT_EQ(ErrorCodeOf<Denied>([&] { readable->Reopen(RegistryKey::AccessAll); }), 5u);
    EXPECT_EQ(ErrorCodeOf<Denied>([&] { readable->SetStringValue(u"v", u"x"); }), 5u);
    EXPECT_EQ(ErrorCodeOf<Denied>([&] { readable->Delete(u"Sub"); }), 5u);
    EXPECT_EQ(readable->Open(u"Sub", RegistryKey::AccessRead)->GetValue(u"v")->GetInt32Data(), 3u);
}

TEST_F(RegistryKeyTest, HandlesCloseWithTheirLastReferenceButNeverTheRoot)
{
    {
        LPtrRef<RegistryKey> root = RegistryKey::GetLocalMachine();
        LPtrRef<RegistryKey> child = root->Open(u"SOFTWARE", RegistryKey::AccessRead);
        LPtrRef<RegistryKey> same = child->Open(u"", RegistryKey::AccessAll);
        EXPECT_NE(same->GetHandle(), child->GetHandle()) << "the empty name reopens with another handle";
        root = LPtrRef<RegistryKey>();
        EXPECT_EQ(child->GetChilds().Length(), 0u) << "a child outlives its parent";
        EXPECT_EQ(machine.registry.OpenHandleCount(), 2u);
    }
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
    EXPECT_EQ(machine.faults.CallCount("RegCloseKey"), 2u) << "HKEY_LOCAL_MACHINE is never closed";
}

}  // namespace
