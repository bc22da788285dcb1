// Builds Windows command lines from argument lists, quoted so that
// CommandLineToArgvW splits them back into exactly the same arguments.
#pragma once

#include <string>
#include <vector>

namespace winsim {

// One argument after the program name, quoted only when it needs it
// (empty, or containing blanks or quotes).
std::u16string QuoteArgument(const std::u16string& argument);

// The program path in quotes (a path cannot contain a quote), then each
// argument quoted with QuoteArgument, separated by single blanks.
std::u16string BuildCommandLine(const std::u16string& program, const std::vector<std::u16string>& arguments);

}  // namespace winsim
