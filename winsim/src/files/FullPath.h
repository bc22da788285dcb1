// GetFullPathNameW's text rules: a path made full against the current
// directory, with . and .. applied and separators made single backslashes.
#pragma once

#include <string>

#include <winsim/types.h>

namespace winsim {

struct FullPathResult {
    DWORD error;  // 0 or ERROR_INVALID_NAME
    std::u16string path;
};

// \\?\ paths are taken as they are; \\.\ and UNC paths keep their first
// component(s) as a root that .. cannot leave. A trailing separator stays.
FullPathResult MakeFullPath(const std::u16string& path, const std::u16string& currentDirectory);

}  // namespace winsim
