// Windows file times (100-ns units since 1601-01-01 UTC) from the host's clock
// and from text.
#pragma once

#include <cstdint>
#include <string>

namespace OverlayPack {

// A POSIX time (seconds and nanoseconds since 1970-01-01 UTC) as a file time;
// throws OverlayPackError for a time before 1601.
uint64_t FileTimeFromPosix(int64_t seconds, uint32_t nanoseconds);
// "YYYY-MM-DDTHH:MM:SSZ" (UTC, year 1601 or later) as a file time; throws
// OverlayPackError when the text is not such a time.
uint64_t FileTimeFromUtcText(const std::string& text);

} // namespace OverlayPack
