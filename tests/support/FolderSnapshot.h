// A host folder's whole contents, for comparing folders before and after.
#pragma once

#include <map>
#include <string>

namespace TestSupport {

// Relative path ("drives/C/x.txt") -> bytes of every file below `folder`;
// folders appear as "path/" with empty contents.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

}  // namespace TestSupport
