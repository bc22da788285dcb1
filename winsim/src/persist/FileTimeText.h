// Windows file times (100-ns units since 1601-01-01 UTC) as text a person can
// read: 2020-01-01T00:00:00.0000000Z, exact to the unit. Times past the year
// 9999 are written as the plain decimal number.
#pragma once

#include <cstdint>
#include <string>

namespace winsim {
namespace FileTimeText {

std::string Write(std::uint64_t fileTime);
// The same text with seconds only, for listings: 2020-01-01 00:00:00.
std::string WriteShort(std::uint64_t fileTime);
// Reads the form Write gives, and also "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS"
// and "YYYY-MM-DDTHH:MM:SS" with an optional fraction of up to seven
// digits and an optional Z (always UTC), and a plain decimal number. False
// for anything else, a date that does not exist, or a time before 1601.
bool Read(const std::string& text, std::uint64_t* fileTime);

}  // namespace FileTimeText
}  // namespace winsim
