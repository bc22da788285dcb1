// Small text rules of Win32 paths that winsim's file functions share.
#pragma once

#include <string>
#include <vector>

namespace winsim {
namespace PathText {

inline bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }
bool IsDriveLetter(char16_t unit);
// \\server\share... (after separators were made backslashes).
bool IsUnc(const std::u16string& path);
// The non-empty parts between backslashes.
std::vector<std::u16string> Split(const std::u16string& path);
// The path without its last component (C:\a\b -> C:\a, C:\a -> C:\);
// a root gives itself.
std::u16string ParentOf(const std::u16string& fullPath);
// The last component; empty for a root or a trailing backslash.
std::u16string LeafOf(const std::u16string& fullPath);
// A name Windows accepts for a file: no control characters, none of
// < > : " | ? * and not "." or "..".
bool IsValidComponent(const std::u16string& component);
// A DOS-device target as DefineDosDeviceW stores a Win32 path:
// \??\C:\dir, and \??\UNC\server\share for \\server\share.
std::u16string NtTargetOf(const std::u16string& win32Path);
// The Win32 path such a \??\ target stands for.
std::u16string Win32PathOfNtTarget(const std::u16string& target);
// For messages: ASCII as it is, anything else as '?'.
std::string Narrow(const std::u16string& text);

}  // namespace PathText
}  // namespace winsim
