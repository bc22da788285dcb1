// CommandLineToArgvW's quoting rules, the host's quoting, and the command
// line the process hands out.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include <winsim/CommandLineQuoting.h>

#include "support/TestMachine.h"

namespace {

class CommandLineTest : public MachineTest {
protected:
    std::vector<std::u16string> Split(const char16_t* line)
    {
        int count = -1;
        LPWSTR* argv = CommandLineToArgvW(line, &count);
        EXPECT_NE(argv, nullptr);
        std::vector<std::u16string> result;
        if (!argv) return result;
        for (int i = 0; i < count; ++i) result.push_back(argv[i]);
        EXPECT_EQ(argv[count], nullptr);
        EXPECT_EQ(LocalFree(argv), nullptr);
        return result;
    }
};

using Args = std::vector<std::u16string>;

TEST_F(CommandLineTest, BackslashesCountOnlyBeforeAQuote)
{
    EXPECT_EQ(Split(u"p a\\\\b"), (Args{u"p", u"a\\\\b"}));          // no quote: literal
    EXPECT_EQ(Split(u"p \"a\\\\\" b"), (Args{u"p", u"a\\", u"b"}));   // 2n + quote: n, quote closes
    EXPECT_EQ(Split(u"p a\\\"b"), (Args{u"p", u"a\"b"}));             // 2n+1 + quote: n, literal quote
    EXPECT_EQ(Split(u"p a\\\\\\\"b"), (Args{u"p", u"a\\\"b"}));
    EXPECT_EQ(Split(u"p \"c:\\temp\\\" x y"), (Args{u"p", u"c:\\temp\" x y"}));
    EXPECT_EQ(Split(u"p a\\"), (Args{u"p", u"a\\"}));
}

TEST_F(CommandLineTest, QuotesGroupBlanksAndMayStartMidArgument)
{
    EXPECT_EQ(Split(u"p \"a b\"\tc"), (Args{u"p", u"a b", u"c"}));
    EXPECT_EQ(Split(u"p x\"a b\"y z"), (Args{u"p", u"xa by", u"z"}));
    EXPECT_EQ(Split(u"p \"\" \"\""), (Args{u"p", u"", u""}));
    EXPECT_EQ(Split(u"p \"unterminated arg"), (Args{u"p", u"unterminated arg"}));
    EXPECT_EQ(Split(u"p  a   b  "), (Args{u"p", u"a", u"b"}));  // trailing blanks add nothing
}

TEST_F(CommandLineTest, TwoQuotesInsideQuotesGiveAQuoteAndEndTheQuotedPart)
{
    EXPECT_EQ(Split(u"p \"a\"\"b c\""), (Args{u"p", u"a\"b", u"c"}));
    EXPECT_EQ(Split(u"p \"\"\"\""), (Args{u"p", u"\""}));
    EXPECT_EQ(Split(u"p \"a\"\"\"b c\""), (Args{u"p", u"a\"b c"}));
}

TEST_F(CommandLineTest, ProgramNameIsTakenLiterally)
{
    EXPECT_EQ(Split(u"\"C:\\a b\\p.exe\" x"), (Args{u"C:\\a b\\p.exe", u"x"}));
    EXPECT_EQ(Split(u"C:\\a\\\"p x"), (Args{u"C:\\a\\\"p", u"x"}));     // no escapes in the name
    EXPECT_EQ(Split(u"\"C:\\dir\\\\\" x"), (Args{u"C:\\dir\\\\", u"x"}));
    EXPECT_EQ(Split(u"\"p\"x y"), (Args{u"p", u"x", u"y"}));
    EXPECT_EQ(Split(u" x"), (Args{u"", u"x"}));  // a leading blank gives an empty name
    // Any unit up to U+0020 ends an unquoted name; only blanks and tabs
    // separate the arguments after it.
    EXPECT_EQ(Split(u"p\nq r"), (Args{u"p", u"\nq", u"r"}));
}

TEST_F(CommandLineTest, EmptyLineAnswersTheModulePath)
{
    machine.process.SetModulePath(u"C:\\Some Dir\\tool.exe");
    EXPECT_EQ(Split(u""), (Args{u"C:\\Some Dir\\tool.exe"}));
    EXPECT_EQ(Split(nullptr), (Args{u"C:\\Some Dir\\tool.exe"}));
}

TEST_F(CommandLineTest, NullCountIsRefused)
{
    SetLastError(0);
    EXPECT_EQ(CommandLineToArgvW(u"p a", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CommandLineTest, ResultIsOneLocalBlock)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(u"p a bb", &count);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(machine.localHeap.LiveBlockCount(), 1u);
    EXPECT_EQ(LocalFree(argv), nullptr);
    EXPECT_EQ(machine.localHeap.LiveBlockCount(), 0u);
}

TEST_F(CommandLineTest, HostQuotingRoundTripsTrickyArguments)
{
    const Args tricky = {
        u"/drv:install", u"", u"two words", u"trailing blank ", u"\ttab", u"quote\"inside",
        u"\"", u"\"\"", u"ends\\", u"ends\\\\", u"back\\slash", u"back\\\"quote", u"c:\\dir with blank\\",
        u"\\\\server\\share", u"no-quote\\\\\"mixed", u"",
    };
    machine.process.SetModulePath(u"C:\\Program Files\\Q\\qm.exe");
    SetArguments(tricky);
    Args expected = tricky;
    expected.insert(expected.begin(), u"C:\\Program Files\\Q\\qm.exe");
    EXPECT_EQ(Split(GetCommandLineW()), expected);
}

TEST_F(CommandLineTest, QuotingLeavesPlainArgumentsAlone)
{
    EXPECT_EQ(winsim::QuoteArgument(u"/drv:install"), u"/drv:install");
    EXPECT_EQ(winsim::QuoteArgument(u"a\\b"), u"a\\b");
    EXPECT_EQ(winsim::QuoteArgument(u""), u"\"\"");
    EXPECT_EQ(winsim::QuoteArgument(u"a b\\"), u"\"a b\\\\\"");
}

TEST_F(CommandLineTest, AnsiCommandLineFollowsTheWideOne)
{
    SetCommandLine(u"\"C:\\p.exe\" caf\u00e9 \u20ac \u4e00");
    EXPECT_STREQ(GetCommandLineA(), "\"C:\\p.exe\" caf\xe9 \x80 ?");
    SetCommandLine(u"x");
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"x");
    EXPECT_STREQ(GetCommandLineA(), "x");
}

}  // namespace
