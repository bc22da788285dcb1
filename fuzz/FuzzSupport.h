// Shared by the fuzz targets: one simulated machine for the whole run with
// the library started on it, and the rule that tells a refusal (the clear
// error a damaged input must get) from a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <winsim/Machine.h>

#include "base/LBaseException.h"
#include "base/LMessageException.h"

namespace Fuzz {

// The machine every input runs on, current for the whole run.
winsim::Machine& SharedMachine();

// Reports the broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

#define QM_FUZZ_STRINGIFY2(x) #x
#define QM_FUZZ_STRINGIFY(x) QM_FUZZ_STRINGIFY2(x)
#define QM_FUZZ_EXPECT(condition)                                                                           \
    do {                                                                                                    \
        if (!(condition)) ::Fuzz::Fail(#condition " (" __FILE__ ":" QM_FUZZ_STRINGIFY(__LINE__) ")");    \
    } while (0)

// Runs the action and tells whether the product refused the input with one
// of its exceptions. A failed internal check (LMessageException) is no
// refusal but a finding and aborts; any other exception passes on, and
// libFuzzer reports it.
template <class Action>
bool Refused(Action action)
{
    try {
        action();
        return false;
    } catch (const LMessageException& failure) {
        Fail(std::string("internal check failed: ") + failure.GetMessage());
    } catch (const LBaseException&) {
        return true;
    }
}

// Splits an input into the parts a target needs: a few leading bytes taken
// as small numbers, then the rest.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_size ? (--m_size, *m_data++) : 0; }
    std::uint32_t U32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t(Byte()) << (8 * i);
        return value;
    }
    // Up to `limit` bytes.
    std::vector<std::uint8_t> Take(std::size_t limit)
    {
        const std::size_t n = limit < m_size ? limit : m_size;
        std::vector<std::uint8_t> part(m_data, m_data + n);
        m_data += n;
        m_size -= n;
        return part;
    }
    std::vector<std::uint8_t> Rest() { return Take(m_size); }
    std::size_t Remaining() const { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace Fuzz
