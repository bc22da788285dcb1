// FormatMessageW with message-style inserts, from a va_list and from an
// argument array.
#include <windows.h>

#include <cstdint>
#include <string>

#include "support/TestMachine.h"

namespace {

class FormatMessageTest : public MachineTest {
protected:
    // Formats with the va_list of the extra arguments.
    std::u16string Format(const char16_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        WCHAR buffer[256];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | flags, format, 0, 0, buffer, 256, &arguments);
        va_end(arguments);
        return Result(length, buffer);
    }

    std::u16string FormatArray(const char16_t* format, const DWORD_PTR* arguments)
    {
        WCHAR buffer[256];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, format, 0,
                                      0, buffer, 256, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        return Result(length, buffer);
    }

    // A failure reads "<error N>" with the last error.
    std::u16string Result(DWORD length, const WCHAR* buffer)
    {
        if (length == 0) {
            std::u16string digits;
            for (DWORD error = GetLastError(); error != 0; error /= 10) {
                digits.insert(digits.begin(), static_cast<char16_t>(u'0' + error % 10));
            }
            return u"<error " + digits + u">";
        }
        EXPECT_EQ(buffer[length], 0);
        return std::u16string(buffer, length);
    }

    DWORD flags = 0;
};

TEST_F(FormatMessageTest, InsertsTextOutOfOrderAndRepeated)
{
    EXPECT_EQ(Format(u"%1 and %2", u"a", u"b"), u"a and b");
    EXPECT_EQ(Format(u"%2-%1-%2", u"x", u"y"), u"y-x-y");
    // Types learnt from the whole format before reading: %1 is text, %2 a number.
    EXPECT_EQ(Format(u"%2!d! %1!s! %2!04X!", u"x", 255), u"255 x 00FF");
    EXPECT_EQ(Format(u"%3", u"unused", u"unused", u"third"), u"third");
}

TEST_F(FormatMessageTest, NumbersWidthPrecisionAndFlags)
{
    EXPECT_EQ(Format(u"%1!d!|%1!u!|%1!x!|%1!X!", -1), u"-1|4294967295|ffffffff|FFFFFFFF");
    EXPECT_EQ(Format(u"[%1!5d!][%1!-5d!][%1!05d!]", -42), u"[  -42][-42  ][-0042]");
    EXPECT_EQ(Format(u"%1!+d! %1!#x! %1!#o! %1!.4d!", 8), u"+8 0x8 010 0008");
    EXPECT_EQ(Format(u"%1!I64u! %2!d!", static_cast<long long>(1) << 40, 7), u"1099511627776 7");
    EXPECT_EQ(Format(u"%1!hd!", 0x18000), u"-32768");
}

TEST_F(FormatMessageTest, TextWidthPrecisionAndKinds)
{
    EXPECT_EQ(Format(u"[%1!5s!][%1!-5s!][%1!.2s!]", u"abc"), u"[  abc][abc  ][ab]");
    EXPECT_EQ(Format(u"%1!S! %2!c!", "caf\xe9", u'\u20ac'), u"caf\u00e9 \u20ac");
    EXPECT_EQ(Format(u"<%1>", static_cast<const WCHAR*>(nullptr)), u"<(null)>");
}

TEST_F(FormatMessageTest, TwoDigitInsertNumbers)
{
    const DWORD_PTR values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(FormatArray(u"%10!02X!", values), u"0A");
    EXPECT_EQ(FormatArray(u"%1!d!%10!d!", values), u"110");
    // Insert numbers stop after two digits: %100 is %10 and a 0.
    const char16_t* texts[10] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"ten"};
    DWORD_PTR textValues[10];
    for (int i = 0; i < 10; ++i) textValues[i] = reinterpret_cast<DWORD_PTR>(texts[i]);
    EXPECT_EQ(FormatArray(u"%100", textValues), u"ten0");
}

TEST_F(FormatMessageTest, Escapes)
{
    EXPECT_EQ(Format(u"100%% done%."), u"100% done.");
    EXPECT_EQ(Format(u"a%nb%rc%td"), u"a\r\nb\rc\td");
    EXPECT_EQ(Format(u"%!%1!s!%!", u"x"), u"!x!");
    EXPECT_EQ(Format(u"a% b%q"), u"a bq");
    EXPECT_EQ(Format(u"kept%0dropped"), u"kept");
    EXPECT_EQ(Format(u"line\r\nbreak"), u"line\r\nbreak");
}

TEST_F(FormatMessageTest, MaxWidthMaskTurnsOwnLineBreaksIntoBlanks)
{
    flags = FORMAT_MESSAGE_MAX_WIDTH_MASK;
    EXPECT_EQ(Format(u"a\r\nb\nc%nd"), u"a b c\r\nd");
}

TEST_F(FormatMessageTest, StarredWidthAndPrecisionAsDocumented)
{
    const DWORD_PTR values[] = {4, 2, reinterpret_cast<DWORD_PTR>(u"Bill"), reinterpret_cast<DWORD_PTR>(u"Bob"), 6,
                                reinterpret_cast<DWORD_PTR>(u"Bill")};
    EXPECT_EQ(FormatArray(u"%1!*.*s! %4 %5!*s!", values), u"  Bi Bob   Bill");
    // With a va_list each starred insert shifts the numbering by one.
    EXPECT_EQ(Format(u"%1!*.*s! %3 %4!*s!", 4, 2, u"Bill", u"Bob", 6, u"Bill"), u"  Bi Bob   Bill");
}

TEST_F(FormatMessageTest, ResultMustFitWithItsTerminator)
{
    WCHAR buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"abcd", 0, 0, buffer, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"abcd", 0, 0, buffer, 5, nullptr), 4u);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
}

TEST_F(FormatMessageTest, AllocatedBufferIsALocalBlock)
{
    LPWSTR text = nullptr;
    const DWORD_PTR values[] = {reinterpret_cast<DWORD_PTR>(u"world")};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                      FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                  u"hello %1", 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                                  reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(values)));
    ASSERT_EQ(length, 11u);
    EXPECT_EQ(std::u16string(text), u"hello world");
    EXPECT_EQ(LocalFree(text), nullptr);
    EXPECT_EQ(machine.localHeap.LiveBlockCount(), 0u);
}

TEST_F(FormatMessageTest, IgnoreInsertsPassesThemThrough)
{
    WCHAR buffer[64];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  u"%1!04X! and %2%n", 0, 0, buffer, 64, nullptr);
    EXPECT_EQ(std::u16string(buffer, length), u"%1!04X! and %2\r\n");
}

TEST_F(FormatMessageTest, BadFormatsAndSourcesFail)
{
    EXPECT_EQ(Format(u"%1!d", 1), u"<error 87>");
    EXPECT_EQ(Format(u"%1!q!", 1), u"<error 87>");
    EXPECT_EQ(Format(u"%1!s! %1!d!", u"x"), u"<error 87>");  // one argument, two types

    WCHAR buffer[16];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, buffer, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buffer, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | 40, u"x", 0, 0, buffer, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
