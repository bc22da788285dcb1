#include <winsim/Clock.h>

namespace winsim {

void Clock::Advance(std::uint64_t milliseconds)
{
    m_ticks += milliseconds;
    m_systemTime += milliseconds * 10000u;
}

}  // namespace winsim
