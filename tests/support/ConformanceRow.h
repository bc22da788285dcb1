// A row of the Win32 conformance table as the winsim tests check it: the
// call, the situation, a probe that makes the situation and answers the
// call's result (or kWrongResult where the call's answer was wrong), and
// the result Windows gives.
#pragma once

#include <windows.h>

#include <ostream>

#include <gtest/gtest.h>

namespace TestSupport {

// What a probe answers when the call succeeded or failed as Windows does
// but its result was wrong.
const DWORD kWrongResult = 0xFFFFFFFF;

template <class Result, class... Arguments>
struct ConformanceRow {
    const char* call;
    const char* situation;
    Result (*probe)(Arguments...);
    Result expected;
};

// Names the row in the parameterized test's output.
template <class Result, class... Arguments>
void PrintTo(const ConformanceRow<Result, Arguments...>& row, std::ostream* out)
{
    *out << row.call << " (" << row.situation << ")";
}

// Expects the probe's answer to be the one Windows gives.
template <class Result, class... Arguments>
void ExpectMatchesWindows(const ConformanceRow<Result, Arguments...>& row, Arguments... arguments)
{
    EXPECT_EQ(row.probe(arguments...), row.expected) << row.call << ": " << row.situation;
}

}  // namespace TestSupport
