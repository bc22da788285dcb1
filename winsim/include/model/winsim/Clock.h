// The machine's virtual clock: nothing waits in real time; Sleep and the like
// advance it at once.
#pragma once

#include <cstdint>

namespace winsim {

class Clock {
public:
    // 2020-01-01 00:00:00 UTC as a Windows file time (100-ns units since 1601).
    static constexpr std::uint64_t kDefaultSystemTime = 132223104000000000ull;

    // Milliseconds since the machine booted (GetTickCount).
    std::uint64_t TickCount() const { return m_ticks; }
    // Current UTC time as a file time.
    std::uint64_t SystemTime() const { return m_systemTime; }

    void Advance(std::uint64_t milliseconds);
    void SetSystemTime(std::uint64_t fileTime) { m_systemTime = fileTime; }
    // A reboot starts the tick count again; the wall clock goes on.
    void RestartTicks() { m_ticks = 0; }

private:
    std::uint64_t m_ticks = 0;
    std::uint64_t m_systemTime = kDefaultSystemTime;
};

}  // namespace winsim
