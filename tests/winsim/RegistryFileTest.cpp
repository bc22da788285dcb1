// The registry's .reg text form: regedit's layout, a byte-identical round
// trip, and clear errors for files that cannot be read.
#include <winsim/Registry.h>
#include <winsim/RegistryFile.h>
#include <winsim/winreg.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using winsim::Registry;
using winsim::RegistryFileError;

std::vector<BYTE> Utf16(const std::u16string& text, bool terminated = true)
{
    return winsim::UnitBytes(text, terminated);
}

const char kHeader[] = "Windows Registry Editor Version 5.00\n\n";

TEST(RegistryFile, WritesRegeditsLayout)
{
    Registry registry(Registry::Content::Empty);
    auto key = registry.CreateKey(u"HKLM\\SOFTWARE\\Quill");
    key->SetValue(u"", REG_SZ, Utf16(u"C:\\Path \"x\""));
    key->SetValue(u"Count", REG_DWORD, {10, 0, 0, 0});
    key->SetValue(u"Blob", REG_BINARY, {0x01, 0xAB});
    key->SetValue(u"Expand", REG_EXPAND_SZ, Utf16(u"%A%"));
    key->SetValue(u"Multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0});
    key->SetValue(u"Q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    key->SetValue(u"None", REG_NONE, {});
    key->SetValue(u"NoTerminator", REG_SZ, Utf16(u"ab", false));
    key->SetValue(u"Short", REG_DWORD, {1, 0});
    key->SetValue(u"Empty", REG_SZ, Utf16(u""));
    key->SetValue(u"@", 0x20, {7});
    key->AddSubkey(u"Child");

    EXPECT_EQ(winsim::WriteRegistryText(registry), std::string(kHeader) +
                                                      "[HKEY_CURRENT_USER]\n\n"
                                                      "[HKEY_LOCAL_MACHINE]\n\n"
                                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quill]\n"
                                                      "@=\"C:\\\\Path \\\"x\\\"\"\n"
                                                      "\"Count\"=dword:0000000a\n"
                                                      "\"Blob\"=hex:01,ab\n"
                                                      "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                                                      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                                                      "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n"
                                                      "\"None\"=hex(0):\n"
                                                      "\"NoTerminator\"=hex(1):61,00,62,00\n"
                                                      "\"Short\"=hex(4):01,00\n"
                                                      "\"Empty\"=\"\"\n"
                                                      "\"@\"=hex(20):07\n"
                                                      "\n"
                                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quill\\Child]\n\n");
}

TEST(RegistryFile, WrapsLongHexListsAtRegeditsColumn)
{
    Registry registry(Registry::Content::Empty);
    std::vector<BYTE> bytes;
    for (BYTE i = 0; i < 50; ++i) {
        bytes.push_back(i);
    }
    registry.Root(winsim::RegistryHive::CurrentUser).SetValue(u"Data", REG_BINARY, bytes);
    EXPECT_EQ(winsim::WriteRegistryText(registry),
              std::string(kHeader) +
                  "[HKEY_CURRENT_USER]\n"
                  "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
                  "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
                  "  2f,30,31\n"
                  "\n"
                  "[HKEY_LOCAL_MACHINE]\n\n");
}

TEST(RegistryFile, SavingLoadingAndSavingAgainGivesTheSameText)
{
    Registry registry;
    auto key = registry.CreateKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\qmsync");
    key->SetValue(u"ImagePath", REG_EXPAND_SZ, Utf16(u"system32\\drivers\\qmsync.sys"));
    key->SetValue(u"Start", REG_DWORD, {0, 0, 0, 0});
    key->SetValue(u"DependOnService", REG_MULTI_SZ, Utf16(std::u16string(u"A\0B\0", 4)));
    key->SetValue(u"Caf\u00e9 \u4e2d \"q\" \\", REG_SZ, Utf16(u"\U0001F600 \u00e9"));
    key->SetValue(u"Embedded", REG_SZ, Utf16(std::u16string(u"a\0b", 3)));
    key->SetValue(u"Lines", REG_SZ, Utf16(u"one\r\ntwo"));
    key->SetValue(u"Odd", REG_SZ, {0x41, 0, 0x42});
    key->SetValue(u"Big", REG_BINARY, std::vector<BYTE>(1000, 0xEE));
    key->AddSubkey(u"LifeTime")->AddSubkey(u"{Holder}");
    registry.CreateKey(u"HKCU\\Software\\Zeta");
    registry.CreateKey(u"HKCU\\Software\\alpha");

    const std::string first = winsim::WriteRegistryText(registry);
    Registry loaded(Registry::Content::Empty);
    winsim::ReadRegistryText(first, loaded);
    EXPECT_EQ(winsim::WriteRegistryText(loaded), first);
    auto back = loaded.FindKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\QMSYNC");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Values().size(), key->Values().size());
    for (std::size_t i = 0; i < key->Values().size(); ++i) {
        EXPECT_EQ(back->Values()[i].name, key->Values()[i].name);
        EXPECT_EQ(back->Values()[i].type, key->Values()[i].type);
        EXPECT_EQ(back->Values()[i].data, key->Values()[i].data) << "value " << i;
    }

    const std::string path = ::testing::TempDir() + "registry-roundtrip.reg";
    winsim::SaveRegistryFile(loaded, path);
    Registry fromFile(Registry::Content::Empty);
    winsim::LoadRegistryFile(path, fromFile);
    EXPECT_EQ(winsim::WriteRegistryText(fromFile), first);
    std::remove(path.c_str());
}

TEST(RegistryFile, AcceptsWhatRegeditFilesMayHold)
{
    Registry registry(Registry::Content::Empty);
    winsim::ReadRegistryText("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment\r\n"
                             "[HKLM\\Software\\A]\r\n"
                             "\"n\"=dword:1F\r\n"
                             "\"h\"=hex:0A, FF ,\\\r\n"
                             "    1\r\n"
                             "\"n\"=dword:2\r\n",
                             registry);
    auto key = registry.FindKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\a");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->FindValue(u"h")->data, (std::vector<BYTE>{0x0A, 0xFF, 0x01}));
    EXPECT_EQ(key->FindValue(u"n")->data, (std::vector<BYTE>{2, 0, 0, 0})) << "a later line replaces the value";
}

TEST(RegistryFile, MalformedFilesNameTheLineAndChangeNothing)
{
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string key = header + "[HKEY_LOCAL_MACHINE\\A]\n";
    const std::vector<std::pair<std::string, unsigned int>> cases = {
        {"Windows Registry Editor Version 4.00\n\n", 1},
        {"", 1},
        {header + "\"v\"=dword:1\n", 3},
        {header + "[HKEY_USERS\\x]\n", 3},
        {header + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n", 3},
        {header + "[HKEY_LOCAL_MACHINE\\a\n", 3},
        {header + "[-HKEY_LOCAL_MACHINE\\a]\n", 3},
        {header + "hello\n", 3},
        {header + "[HKEY_LOCAL_MACHINE\\\xff]\n", 3},
        {key + "\"v\"=hex:01,zz\n", 4},
        {key + "\"v\"=hex:01,,02\n", 4},
        {key + "\"v\"=hex(x):01\n", 4},
        {key + "\"v\"=hex:01,\\\n", 4},
        {key + "\"v\"=\"open\n", 4},
        {key + "\"v\"=\"a\\q\"\n", 4},
        {key + "\"v\"=\"a\" b\n", 4},
        {key + "\"v\"=dword:123456789\n", 4},
        {key + "\"v\"=-\n", 4},
        {key + "\"v\"=word:1\n", 4},
        {key + "\"v\"\n", 4},
        // A carriage return inside a line would put a line break into a
        // name, which no save could give back (found by fuzzing).
        {header + "[HKEY_LOCAL_MACHINE\\a\rb]\r\n", 3},
        {key + "\"v\rw\"=dword:1\n", 4},
    };
    Registry registry;
    registry.CreateKey(u"HKLM\\SOFTWARE\\Kept")->SetValue(u"v", REG_DWORD, {1, 0, 0, 0});
    const std::string before = winsim::WriteRegistryText(registry);
    for (const auto& malformed : cases) {
        try {
            winsim::ReadRegistryText(malformed.first, registry);
            ADD_FAILURE() << "read without error: " << malformed.first;
        } catch (const RegistryFileError& error) {
            EXPECT_EQ(error.Line(), malformed.second) << malformed.first;
            EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(malformed.second) + ": ", 0), 0u)
                << error.what();
        }
        EXPECT_EQ(winsim::WriteRegistryText(registry), before) << "a failed read changed the registry";
    }
    EXPECT_THROW(winsim::LoadRegistryFile(::testing::TempDir() + "no-such-registry.reg", registry),
                 RegistryFileError);
}

TEST(RegistryFile, NamesTheTextFormCannotCarryAreRefused)
{
    Registry lineBreak(Registry::Content::Empty);
    lineBreak.CreateKey(u"HKLM\\A")->SetValue(u"two\nlines", REG_DWORD, {0, 0, 0, 0});
    EXPECT_THROW(winsim::WriteRegistryText(lineBreak), RegistryFileError);
    Registry surrogate(Registry::Content::Empty);
    surrogate.CreateKey(u"HKLM\\A")->SetValue(std::u16string(1, u'\xD800'), REG_DWORD, {0, 0, 0, 0});
    EXPECT_THROW(winsim::WriteRegistryText(surrogate), RegistryFileError);
}

}  // namespace
