// Formatting and code-page conversion go through the simulated machine.
#include <gtest/gtest.h>

#include <string>

#include <winsim/Machine.h>

#include "CheckFailure.h"
#include "base/Guid.h"
#include "base/LString.h"
#include "base/LUnicodeString.h"
#include "support/UnicodeText.h"
#include "support/TestMachine.h"

namespace {

using TestSupport::Text;

class Formatting : public MachineTest {
protected:
    unsigned int FormatCalls() const { return winsim::CurrentMachine().faults.CallCount("FormatMessageW"); }
};

TEST_F(Formatting, TextAndNumberInserts)
{
    const LUnicodeString key = LUnicodeString::Format(
        u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%1!s!", u"QmSync");
    EXPECT_EQ(u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\QmSync", Text(key));
    EXPECT_EQ(u"QmSync: 3 of 0x00AB, again QmSync",
              Text(LUnicodeString::Format(u"%1!s!: %2!d! of 0x%3!04X!, again %1!s!", u"QmSync", 3, 0xABu)));
}

TEST_F(Formatting, LongResultsDoubleTheRoomAndComeBackWhole)
{
    // 255 units and the terminator fill the first room exactly.
    const std::u16string fits(253, u'f');
    unsigned int before = FormatCalls();
    EXPECT_EQ(u"<" + fits + u">", Text(LUnicodeString::Format(u"<%1!s!>", fits.c_str())));
    EXPECT_EQ(1u, FormatCalls() - before);

    const std::u16string onePast(254, u'o');
    before = FormatCalls();
    EXPECT_EQ(u"<" + onePast + u">", Text(LUnicodeString::Format(u"<%1!s!>", onePast.c_str())));
    EXPECT_EQ(2u, FormatCalls() - before);

    // Every attempt must read the inserts from the start again.
    const std::u16string long600(600, u'y');
    before = FormatCalls();
    const LUnicodeString result = LUnicodeString::Format(u"%1!s!|%2!u!|%3!s!", long600.c_str(), 42u, u"end");
    EXPECT_EQ(3u, FormatCalls() - before);
    EXPECT_EQ(long600 + u"|42|end", Text(result));
    EXPECT_EQ(0, result.Data()[result.Length()]);
}

TEST_F(Formatting, EmptyFormatAndEmptyResult)
{
    const unsigned int before = FormatCalls();
    EXPECT_EQ(0u, LUnicodeString::Format(u"").Length());
    EXPECT_EQ(0u, LUnicodeString::Format(nullptr).Length());
    EXPECT_EQ(before, FormatCalls()) << "nothing to format";
    EXPECT_EQ(0u, LUnicodeString::Format(u"%1!s!", u"").Length()) << "an empty result is no failure";
}

TEST_F(Formatting, FailuresOtherThanRoomThrowWithoutSignature)
{
    winsim::CurrentMachine().faults.FailOnCall("FormatMessageW", 1, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(u"x=7", Text(LUnicodeString::Format(u"x=%1!d!", 7)));

    winsim::CurrentMachine().faults.FailOnCall("FormatMessageW", 1, ERROR_NOT_ENOUGH_MEMORY);
    try {
        LUnicodeString::Format(u"x=%1!d!", 7);
        FAIL() << "the failure was not reported";
    } catch (const LUnicodeString::Exception& failure) {
        EXPECT_EQ(nullptr, failure.GetSignature());
        EXPECT_EQ(0, failure.GetLine());
    }
}

class Guids : public MachineTest {};

TEST_F(Guids, RegistryTextForm)
{
    EXPECT_EQ(u"{00000000-0000-0000-0000-000000000000}", Text(LCommon::Guid().ToString()));

    const unsigned char bytes[16] = {0x71, 0x2E, 0x9C, 0x4A, 0x35, 0x8B, 0x0D, 0x4F,
                                     0x9E, 0x62, 0x7C, 0x1B, 0x5D, 0x3A, 0x8F, 0x40};
    const LCommon::Guid fromBytes(bytes);
    EXPECT_EQ(u"{4A9C2E71-8B35-4F0D-9E62-7C1B5D3A8F40}", Text(fromBytes.ToString()));
    const GUID value = {0x0000000Au, 0x00B0u, 0xC000u, {0x01, 0x02, 0xA0, 0x0B, 0x00, 0xFF, 0x10, 0x01}};
    const LCommon::Guid fromValue(value);
    EXPECT_EQ(u"{0000000A-00B0-C000-0102-A00B00FF1001}", Text(fromValue.ToString()));
    EXPECT_EQ(38u, fromValue.ToString().Length());
    EXPECT_TRUE(fromBytes == LCommon::Guid(fromBytes.Data()));
    EXPECT_FALSE(fromBytes == fromValue);
}

TEST_F(Guids, LockedGuidIsNeitherReadNorShared)
{
    LCommon::Guid guid;
    LCommon::Guid copy = guid;
    guid.Lock()->Data1 = 0x12345678u;
    EXPECT_CHECK_FAILS(guid.Data(), "!IsLocked()");
    EXPECT_CHECK_FAILS(copy = guid, "!guid.IsLocked()");
    guid.Unlock();
    EXPECT_EQ(u"{12345678-0000-0000-0000-000000000000}", Text(guid.ToString()));
    EXPECT_EQ(0u, copy.Data().Data1) << "the copy kept the nil value";
}

class CodePages : public MachineTest {};

TEST_F(CodePages, AnsiToUnicodeAndBack)
{
    // 0xE9 and 0x80 are e-acute and the euro sign in the ANSI page.
    const LString ansi("caf\xE9 \x80 5");
    const LUnicodeString wide(ansi);
    EXPECT_EQ(u"caf\u00E9 \u20AC 5", Text(wide));
    EXPECT_EQ(0, wide.Data()[wide.Length()]);
    const LString back(wide);
    EXPECT_STREQ("caf\xE9 \x80 5", back.Data());

    // What the page cannot express becomes '?', keeping the length.
    const LString lossy(LUnicodeString(u"x\u4E2Dy"));
    EXPECT_STREQ("x?y", lossy.Data());

    EXPECT_EQ(0u, LUnicodeString(LString()).Length());
    EXPECT_EQ(nullptr, LString(LUnicodeString()).Data());
}

}  // namespace
