// advapi32's registry functions on winsim: rights on handles, the standard
// user's read-only HKLM, deleted keys, enumeration and the 8-bit forms.
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace {

class RegistryApiTest : public MachineTest {
protected:
    HKEY Create(HKEY parent, const WCHAR* name, REGSAM access = KEY_ALL_ACCESS, DWORD options = 0)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, name, 0, nullptr, options, access, nullptr, &key, nullptr), ERROR_SUCCESS)
            << "creating a key";
        return key;
    }

    HKEY Open(HKEY parent, const WCHAR* name, REGSAM access)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(parent, name, 0, access, &key), ERROR_SUCCESS) << "opening a key";
        return key;
    }

    static LSTATUS SetDword(HKEY key, const WCHAR* name, DWORD number)
    {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    }

    static std::vector<std::u16string> SubkeyNames(HKEY key)
    {
        std::vector<std::u16string> names;
        WCHAR name[256];
        DWORD count = 256;
        for (DWORD index = 0; RegEnumKeyExW(key, index, name, &count, nullptr, nullptr, nullptr, nullptr) ==
                              ERROR_SUCCESS;
             ++index, count = 256) {
            names.push_back(std::u16string(name, count));
        }
        return names;
    }
};

TEST_F(RegistryApiTest, RightsOfTheHandleDecideWhatItMayDo)
{
    HKEY writable = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quillmarsh");
    ASSERT_EQ(SetDword(writable, u"Level", 3), ERROR_SUCCESS);
    HKEY readOnly = Open(HKEY_LOCAL_MACHINE, u"software\\QUILLMARSH", KEY_READ);
    EXPECT_EQ(SetDword(readOnly, u"Level", 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly, u"Level"), ERROR_ACCESS_DENIED);
    DWORD number = 0;
    DWORD size = sizeof(number);
    EXPECT_EQ(RegQueryValueExW(readOnly, u"LEVEL", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 3u);

    HKEY setOnly = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quillmarsh", KEY_SET_VALUE);
    EXPECT_EQ(SetDword(setOnly, u"Level", 5), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(setOnly, u"Level", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    WCHAR name[8];
    DWORD count = 8;
    EXPECT_EQ(RegEnumKeyExW(setOnly, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);

    // Generic rights map onto key rights.
    HKEY generic = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quillmarsh", GENERIC_READ);
    EXPECT_EQ(SetDword(generic, u"Level", 6), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(generic, u"Level", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    for (HKEY key : {writable, readOnly, setOnly, generic}) {
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
}

TEST_F(RegistryApiTest, StandardUserReadsButDoesNotChangeLocalMachine)
{
    HKEY setup = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Setup");
    SetDword(setup, u"Stage", 1);
    RegCloseKey(Create(setup, u"Child"));
    RegCloseKey(setup);
    machine.facts.isAdministrator = false;

    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\New\\Deeper", 0, nullptr, 0, KEY_READ, nullptr, &key,
                              nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(machine.registry.FindKey(u"HKLM\\SYSTEM\\New"), nullptr) << "a refused create leaves no part behind";
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Setup", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Setup", 0, KEY_SET_VALUE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Stage", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Setup\\Child"), ERROR_ACCESS_DENIED);

    // Reading, and opening an existing key for reading, still work.
    HKEY readable = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Setup", 0, nullptr, 0, KEY_READ, nullptr, &readable,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    DWORD stage = 0;
    DWORD size = sizeof(stage);
    EXPECT_EQ(RegQueryValueExW(readable, u"Stage", nullptr, nullptr, reinterpret_cast<BYTE*>(&stage), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(stage, 1u);
    RegCloseKey(readable);

    // The user's own hive stays writable.
    HKEY own = Create(HKEY_CURRENT_USER, u"Software\\Quillmarsh");
    EXPECT_EQ(SetDword(own, u"Seen", 1), ERROR_SUCCESS);
    RegCloseKey(own);
}

TEST_F(RegistryApiTest, DeletedKeyFailsOnHandlesStillOpen)
{
    HKEY parent = Create(HKEY_CURRENT_USER, u"Software\\Parent");
    HKEY child = Create(parent, u"Child");
    SetDword(child, u"Value", 1);
    ASSERT_EQ(RegDeleteKeyW(parent, u"Child"), ERROR_SUCCESS);

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(child, u"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(child, u"Value", 2), ERROR_KEY_DELETED);
    HKEY grandchild = nullptr;
    EXPECT_EQ(RegCreateKeyExW(child, u"Grandchild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &grandchild, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExW(parent, u"Child", 0, KEY_READ, &grandchild), ERROR_FILE_NOT_FOUND);

    // A new key of the same name is another key: the old handle stays dead.
    HKEY again = Create(parent, u"Child");
    EXPECT_EQ(SetDword(child, u"Value", 3), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExW(again, u"Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    RegCloseKey(again);
    RegCloseKey(parent);
}

TEST_F(RegistryApiTest, DeletingAKeyThroughItsOwnHandle)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Doomed");
    HKEY readOnly = Open(HKEY_CURRENT_USER, u"Software\\Doomed", KEY_READ);
    EXPECT_EQ(RegDeleteKeyW(readOnly, u""), ERROR_ACCESS_DENIED) << "needs the right to delete";
    EXPECT_EQ(RegDeleteKeyW(key, u""), ERROR_SUCCESS);
    EXPECT_EQ(machine.registry.FindKey(u"HKCU\\Software\\Doomed"), nullptr);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED) << "a root is never deleted";
    RegCloseKey(key);
    RegCloseKey(readOnly);
}

TEST_F(RegistryApiTest, InvalidHandlesAndArguments)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Closed");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(nullptr, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(HKEY_USERS, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "closing a predefined key does nothing";

    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &opened), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\x", 0, KEY_READ, &opened), ERROR_BAD_PATHNAME);
    const std::u16string tooLong(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &opened, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    BYTE data[4];
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"x", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);

    // A trailing backslash names the same key; a predefined key reopens as itself.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Fresh\\", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND)
        << "no such key yet";
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Fresh"));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Fresh\\", 0, KEY_READ, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(opened, HKEY_LOCAL_MACHINE);
}

TEST_F(RegistryApiTest, CreateMakesEveryMissingKeyAndReportsIt)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A\\B\\C", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_NE(machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\software\\a\\b\\c"), nullptr);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\a\\b\\c", 0, nullptr, 0, KEY_READ, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(machine.registry.FindKey(u"HKLM\\SOFTWARE\\A\\B")->Subkeys()[0]->Name(), u"C")
        << "a key keeps the case it was created with";
    RegCloseKey(key);
}

TEST_F(RegistryApiTest, VolatileKeysAndReboot)
{
    HKEY runtime = Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Runtime", KEY_ALL_ACCESS, REG_OPTION_VOLATILE);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExW(runtime, u"Stored", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    RegCloseKey(Create(runtime, u"AlsoRuntime", KEY_ALL_ACCESS, REG_OPTION_VOLATILE));
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Kept"));
    machine.registry.OnReboot();
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
    EXPECT_EQ(RegCloseKey(runtime), ERROR_INVALID_HANDLE) << "the process that held it is gone";
    EXPECT_EQ(machine.registry.FindKey(u"HKLM\\SYSTEM\\Runtime"), nullptr);
    EXPECT_NE(machine.registry.FindKey(u"HKLM\\SYSTEM\\Kept"), nullptr);
}

TEST_F(RegistryApiTest, SubkeysEnumerateInNameOrderValuesInCreationOrder)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Order");
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"_under", u"\u00e9t\u00e9", u"Zulu"}) {
        RegCloseKey(Create(key, name));
    }
    // Upper-cased order: '_' (0x5F) after 'Z', and the accented E (0xC9) last.
    EXPECT_EQ(SubkeyNames(key), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"Zulu", u"_under",
                                                               u"\u00e9t\u00e9"}));
    HKEY accented = Open(key, u"\u00c9T\u00c9", KEY_READ);
    RegCloseKey(accented);

    for (const char16_t* name : {u"z", u"a", u"m"}) {
        SetDword(key, name, 1);
    }
    SetDword(key, u"A", 2);  // replacing keeps the place and the first spelling
    ASSERT_EQ(RegDeleteValueW(key, u"Z"), ERROR_SUCCESS);
    std::vector<std::u16string> names;
    WCHAR name[16];
    DWORD count = 16;
    DWORD number = 0;
    DWORD size = sizeof(number);
    for (DWORD index = 0; RegEnumValueW(key, index, name, &count, nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                                        &size) == ERROR_SUCCESS;
         ++index, count = 16, size = sizeof(number)) {
        names.push_back(std::u16string(name, count) + (number == 2 ? u"=2" : u"=1"));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a=2", u"m=1"}));
    count = 1;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, largestData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                               &longestName, &largestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 6u);
    EXPECT_EQ(longestSubkey, 6u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(longestName, 1u);
    EXPECT_EQ(largestData, 4u);
    RegCloseKey(key);
}

TEST_F(RegistryApiTest, EightBitFormsConvertNamesAndStrings)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Caf\u00e9");
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Caf\xe9", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);

    const char text[] = "\x80 5";  // the euro sign in Windows-1252
    ASSERT_EQ(RegSetValueExA(key, "Price", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
              ERROR_SUCCESS);
    WCHAR wide[8];
    DWORD size = sizeof(wide);
    ASSERT_EQ(RegQueryValueExW(key, u"Price", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wide, size / 2), std::u16string(u"\u20ac 5", 4));

    char narrow[8];
    size = 2;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "price", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u) << "the 8-bit size";
    size = sizeof(narrow);
    ASSERT_EQ(RegQueryValueExA(key, "price", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(narrow, size), std::string(text, sizeof(text)));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    const BYTE bytes[3] = {1, 2, 3};
    ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Raw", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u) << "binary data passes unchanged";
    RegCloseKey(key);
}

TEST_F(RegistryApiTest, InjectedFaultIsTheResult)
{
    machine.faults.FailOnCall("RegOpenKeyExW", 1, ERROR_NOT_ENOUGH_MEMORY);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    machine.faults.FailOnCall("RegOpenKeyExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(machine.faults.CallCount("RegOpenKeyExW"), 2u) << "the 8-bit form is counted on its own";
    EXPECT_TRUE(machine.faults.PendingFaults().empty());
}

}  // namespace
