// File attributes as letters, as attrib shows them: R H S D A.
#pragma once

#include <string>

#include <winsim/types.h>

namespace winsim {
namespace Cli {

// "R-S-A": one place per letter, '-' where the attribute is not set.
std::string AttributeLetters(DWORD attributes);
// "RHSA" in any order and case, "" for none; UsageError for other letters.
DWORD ParseAttributeLetters(const std::string& text);

}  // namespace Cli
}  // namespace winsim
