// Environment variables and delays, on the simulated machine's clock.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/AppTest.h"
#include "FileErrorCode.h"
#include "support/UnicodeText.h"
#include "system/Environment.h"
#include "system/Waiter.h"

using LCommon::System::Environment;
using LCommon::System::Waiter;

namespace {

class EnvironmentTest : public TestSupport::AppTest {
protected:
    std::u16string Get(const char16_t* name)
    {
        return TestSupport::Text(Environment::GetVariable(LUnicodeString(name)));
    }
};

TEST_F(EnvironmentTest, ShortAndLongValuesAreReturnedWhole)
{
    EXPECT_EQ(u"C:\\Windows", Get(u"SystemRoot"));
    EXPECT_EQ(u"C:\\Windows", Get(u"SYSTEMROOT"));
    for (std::size_t length : {63u, 64u, 65u, 300u, 5000u}) {
        std::u16string value(length, u'v');
        machine.process.environment.Set(u"LONG", value);
        EXPECT_EQ(value, Get(u"LONG")) << length;
    }
}

TEST_F(EnvironmentTest, AMissingVariableThrowsVariableNotFound)
{
    try {
        Get(u"NO_SUCH_VARIABLE");
        FAIL() << "no exception";
    } catch (const Environment::VariableNotFoundException& e) {
        EXPECT_EQ(203u, e.GetWindowsError());
    }
}

TEST_F(EnvironmentTest, AnEmptyVariableIsAnEmptyValueNotAFailure)
{
    machine.process.environment.Set(u"EMPTY", u"");
    EXPECT_EQ(u"", Get(u"EMPTY"));
}

TEST_F(EnvironmentTest, OtherFailuresThrowTheFamilyException)
{
    machine.faults.FailOnCall("GetEnvironmentVariableW", 1, ERROR_NOT_ENOUGH_MEMORY);
    ExpectFamilyException<Environment::Exception, Environment::VariableNotFoundException>(
        [&] { Get(u"SystemRoot"); }, [](const Environment::Exception& e) { EXPECT_EQ(8u, e.GetWindowsError()); });
}

class WaiterTest : public TestSupport::AppTest {};

TEST_F(WaiterTest, APlainDelayAdvancesTheClockByItsLength)
{
    unsigned long long start = machine.clock.TickCount();
    Waiter::Delay(1500, 0);
    EXPECT_EQ(start + 1500, machine.clock.TickCount());
}

TEST_F(WaiterTest, AnInterruptedAlertableDelayStillLastsItsWholeLength)
{
    unsigned long long start = machine.clock.TickCount();
    machine.process.ioCompletionTicks = {start + 200, start + 700};
    Waiter::Delay(1000, 1);
    EXPECT_EQ(start + 1000, machine.clock.TickCount());
    EXPECT_TRUE(machine.process.ioCompletionTicks.empty());
}

TEST_F(WaiterTest, ACompletionAtTheEndFinishesTheDelay)
{
    unsigned long long start = machine.clock.TickCount();
    machine.process.ioCompletionTicks = {start + 1000};
    Waiter::Delay(1000, 1);
    EXPECT_EQ(start + 1000, machine.clock.TickCount());
}

TEST_F(WaiterTest, AFailedSleepThrows)
{
    machine.faults.FailOnCall("SleepEx", 1, ERROR_INVALID_PARAMETER);
    EXPECT_THROW(Waiter::Delay(10, 1), Waiter::Exception);
}

}  // namespace
