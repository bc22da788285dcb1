// How file names compare: without regard to case, as NTFS does with its
// upcase table. winsim folds ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters; other units compare exactly.
#pragma once

#include <string>

namespace winsim {

char16_t UpcaseUnit(char16_t unit);
std::u16string Upcase(const std::u16string& text);
bool NamesEqual(const std::u16string& a, const std::u16string& b);

// True when the name matches a search pattern with * (any run) and ?
// (any one unit), without regard to case. "*.*" matches every name, as
// FindFirstFileW treats it.
bool MatchesPattern(const std::u16string& name, const std::u16string& pattern);
bool HasWildcard(const std::u16string& text);

}  // namespace winsim
