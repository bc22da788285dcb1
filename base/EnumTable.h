// Tables indexed by the values of an enumeration numbered from 0.
#pragma once

#include <cstddef>

#include "base/Assert.h"

// The entry of `table` for `value`; a value beyond the table is an
// unreachable point.
template <class Entry, std::size_t Count, class Enum>
const Entry& EnumTableEntry(const Entry (&table)[Count], Enum value)
{
    const std::size_t index = static_cast<std::size_t>(static_cast<unsigned int>(value));
    if (index >= Count) {
        L_UNREACHABLE();
    }
    return table[index];
}
