// Rows of the Win32 conformance table (the behaviours observed on Windows
// and under Wine) that this part of winsim covers. Each row is checked the
// way the probe program checks it, so the same list can run under Wine.
#include <windows.h>

#include "support/ConformanceRow.h"
#include "support/TestMachine.h"

namespace {

using TestSupport::kWrongResult;
// Each probe answers the last error after the call, or kWrongResult.
using ConformanceRow = TestSupport::ConformanceRow<DWORD>;

DWORD FormatMessageLongerThanTheRoom()
{
    WCHAR buffer[4];
    SetLastError(0);
    if (FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"longer than four", 0, 0, buffer, 4, nullptr) != 0) {
        return kWrongResult;
    }
    return GetLastError();  // Windows: 122 (Wine 8 answers 87)
}

const ConformanceRow kRows[] = {
    {"FormatMessageW", "result longer than the room", FormatMessageLongerThanTheRoom, ERROR_INSUFFICIENT_BUFFER},
};

class ConformanceTest : public MachineTest, public ::testing::WithParamInterface<ConformanceRow> {};

TEST_P(ConformanceTest, MatchesWindows)
{
    TestSupport::ExpectMatchesWindows(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Win32, ConformanceTest, ::testing::ValuesIn(kRows));

}  // namespace
