// The product's UTF-16 strings as standard strings, for comparisons in
// assertions.
#pragma once

#include <string>

#include "base/LUnicodeString.h"

namespace TestSupport {

// The units of the text without its terminator; empty for the empty string.
std::u16string Text(const LUnicodeString& text);

}  // namespace TestSupport
