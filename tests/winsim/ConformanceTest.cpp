// Rows of the Win32 conformance table (the behaviours observed on Windows
// and under Wine) that this part of winsim covers. Each row is checked the
// way the probe program checks it, so the same list can run under Wine.
#include <windows.h>

#include <ostream>

#include "support/TestMachine.h"

namespace {

struct ConformanceRow {
    const char* call;
    const char* situation;
    DWORD (*probe)();  // answers the last error after the call, or a marker on a wrong result
    DWORD expectedError;
};

const DWORD kWrongResult = 0xFFFFFFFF;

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

void PrintTo(const ConformanceRow& row, std::ostream* out)
{
    *out << row.call << " (" << row.situation << ")";
}

class ConformanceTest : public MachineTest, public ::testing::WithParamInterface<ConformanceRow> {};

TEST_P(ConformanceTest, MatchesWindows)
{
    const ConformanceRow& row = GetParam();
    EXPECT_EQ(row.probe(), row.expectedError) << row.call << ": " << row.situation;
}

INSTANTIATE_TEST_SUITE_P(Win32, ConformanceTest, ::testing::ValuesIn(kRows));

}  // namespace
