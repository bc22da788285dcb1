// Puts a freshly written folder in the place of another in one step, so that
// a reader finds either the old folder or the new one, never a mixture.
#pragma once

#include <string>

namespace winsim {
namespace FolderSwap {

// A new, empty folder next to `target` (same parent, so that renames stay on
// one file system), named after it and hidden.
std::string MakeSibling(const std::string& target, const char* purpose);

// Moves `fresh` to `target`. An existing target is exchanged atomically where
// the host can (renameat2 RENAME_EXCHANGE), else renamed aside first and put
// back when the second rename fails; the old folder is then removed.
// Throws MachineFolderError when nothing could be changed.
void Replace(const std::string& fresh, const std::string& target);

// Removes a folder and what it holds; errors are ignored.
void RemoveQuietly(const std::string& folder);

}  // namespace FolderSwap
}  // namespace winsim
