// The readable name of a class as the run-time type information gives it, in
// the form "class Namespace::Name".
#pragma once

#include <cstddef>
#include <typeinfo>

// Writes the name into `out` (zero-terminated) and returns its length, or
// returns `size` or more, with nothing promised about `out`, when it does not fit.
std::size_t GetReadableTypeName(const std::type_info& type, char* out, std::size_t size);
