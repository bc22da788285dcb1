#include "persist/FileTimeText.h"

#include <cstdint>
#include <cstdio>

#include "persist/FieldText.h"

namespace winsim {
namespace FileTimeText {

namespace {

const std::uint64_t kUnitsPerSecond = 10000000ull;
const std::uint64_t kSecondsPerDay = 86400ull;
// Days from 0000-03-01 to 1601-01-01 in the proleptic Gregorian calendar,
// so that day numbers count from the file-time epoch.
const std::int64_t kEpochDays = 584694;

// Days since 0000-03-01 (the era-based civil calendar arithmetic).
std::int64_t DaysFromCivil(std::int64_t year, unsigned int month, unsigned int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = year / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned int* month, unsigned int* day)
{
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = static_cast<unsigned int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = static_cast<unsigned int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

bool IsLeap(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned int DaysInMonth(std::int64_t year, unsigned int month)
{
    static const unsigned int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` decimal digits at text[*at].
bool Digits(const std::string& text, std::size_t* at, std::size_t count, unsigned int* value)
{
    if (*at + count > text.size()) {
        return false;
    }
    unsigned int result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[*at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + static_cast<unsigned int>(c - '0');
    }
    *at += count;
    *value = result;
    return true;
}

bool Expect(const std::string& text, std::size_t* at, char c)
{
    if (*at < text.size() && text[*at] == c) {
        ++*at;
        return true;
    }
    return false;
}

struct Parts {
    std::int64_t year;
    unsigned int month, day, hour, minute, second, fraction;
};

Parts Split(std::uint64_t fileTime)
{
    Parts parts;
    const std::uint64_t seconds = fileTime / kUnitsPerSecond;
    parts.fraction = static_cast<unsigned int>(fileTime % kUnitsPerSecond);
    const std::uint64_t secondOfDay = seconds % kSecondsPerDay;
    CivilFromDays(static_cast<std::int64_t>(seconds / kSecondsPerDay) + kEpochDays, &parts.year, &parts.month,
                  &parts.day);
    parts.hour = static_cast<unsigned int>(secondOfDay / 3600);
    parts.minute = static_cast<unsigned int>(secondOfDay / 60 % 60);
    parts.second = static_cast<unsigned int>(secondOfDay % 60);
    return parts;
}

}  // namespace

std::string Write(std::uint64_t fileTime)
{
    const Parts p = Split(fileTime);
    if (p.year > 9999) {
        return std::to_string(fileTime);
    }
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%04lld-%02u-%02uT%02u:%02u:%02u.%07uZ", static_cast<long long>(p.year),
                  p.month, p.day, p.hour, p.minute, p.second, p.fraction);
    return buffer;
}

std::string WriteShort(std::uint64_t fileTime)
{
    const Parts p = Split(fileTime);
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(p.year), p.month,
                  p.day, p.hour, p.minute, p.second);
    return buffer;
}

bool Read(const std::string& text, std::uint64_t* fileTime)
{
    if (text.find('-') == std::string::npos) {
        return FieldText::ReadUnsigned(text, UINT64_MAX, fileTime) && text.compare(0, 2, "0x") != 0;
    }
    std::size_t at = 0;
    unsigned int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    if (!Digits(text, &at, 4, &year) || !Expect(text, &at, '-') || !Digits(text, &at, 2, &month) ||
        !Expect(text, &at, '-') || !Digits(text, &at, 2, &day)) {
        return false;
    }
    if (at < text.size()) {
        if (!(Expect(text, &at, 'T') || Expect(text, &at, ' ')) || !Digits(text, &at, 2, &hour) ||
            !Expect(text, &at, ':') || !Digits(text, &at, 2, &minute) || !Expect(text, &at, ':') ||
            !Digits(text, &at, 2, &second)) {
            return false;
        }
        if (Expect(text, &at, '.')) {
            std::size_t digits = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 7) {
                fraction = fraction * 10 + static_cast<unsigned int>(text[at] - '0');
                ++at;
                ++digits;
            }
            if (digits == 0) {
                return false;
            }
            for (; digits < 7; ++digits) {
                fraction *= 10;
            }
        }
        Expect(text, &at, 'Z');
        if (at != text.size()) {
            return false;
        }
    }
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    const std::int64_t days = DaysFromCivil(year, month, day) - kEpochDays;
    const std::uint64_t seconds = static_cast<std::uint64_t>(days) * kSecondsPerDay + hour * 3600ull +
                                  minute * 60ull + second;
    *fileTime = seconds * kUnitsPerSecond + fraction;
    return true;
}

}  // namespace FileTimeText
}  // namespace winsim
