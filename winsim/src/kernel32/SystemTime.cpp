// System time on the machine's virtual clock, and the conversions between
// file times and calendar times.
#include <windows.h>

#include <cstdint>

#include "ApiEntry.h"

namespace {

const std::uint64_t kTicksPerMillisecond = 10000;
const std::uint64_t kTicksPerDay = 864000000000ull;
// Days from 1601-01-01 to 1970-01-01.
const std::int64_t kDaysTo1970 = 134774;

// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

void ToSystemTime(std::uint64_t fileTime, SYSTEMTIME* out)
{
    const std::int64_t days = static_cast<std::int64_t>(fileTime / kTicksPerDay);
    std::uint64_t rest = fileTime % kTicksPerDay;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days - kDaysTo1970, year, month, day);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(day);
    // 1601-01-01 was a Monday.
    out->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    const std::uint64_t milliseconds = rest / kTicksPerMillisecond;
    out->wHour = static_cast<WORD>(milliseconds / 3600000);
    out->wMinute = static_cast<WORD>(milliseconds / 60000 % 60);
    out->wSecond = static_cast<WORD>(milliseconds / 1000 % 60);
    out->wMilliseconds = static_cast<WORD>(milliseconds % 1000);
}

}  // namespace

extern "C" {

void WINAPI GetSystemTime(LPSYSTEMTIME systemTime)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    ToSystemTime(machine.clock.SystemTime(), systemTime);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    std::uint64_t now = machine.clock.SystemTime();
    fileTime->dwLowDateTime = static_cast<DWORD>(now);
    fileTime->dwHighDateTime = static_cast<DWORD>(now >> 32);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    WINSIM_API_ENTRY(FALSE);
    const SYSTEMTIME& t = *systemTime;
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kDaysTo1970;
    const std::uint64_t value = static_cast<std::uint64_t>(days) * kTicksPerDay +
                                (((t.wHour * 60ull + t.wMinute) * 60ull + t.wSecond) * 1000ull + t.wMilliseconds) *
                                    kTicksPerMillisecond;
    fileTime->dwLowDateTime = static_cast<DWORD>(value);
    fileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    WINSIM_API_ENTRY(FALSE);
    const std::uint64_t value = (static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (value >= 0x8000000000000000ull) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    ToSystemTime(value, systemTime);
    return TRUE;
}

}  // extern "C"
