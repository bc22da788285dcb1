// The renames and deletions queued for the next boot (MoveFileExW with
// MOVEFILE_DELAY_UNTIL_REBOOT), read and edited where Windows keeps them: the
// Session Manager's PendingFileRenameOperations value, pairs of source and
// target in \??\ form, an empty target for a deletion and a '!' before a
// target that may be replaced. The boot runs them in order, on whatever is
// at those names then: an operation queued for a file that was written
// again since would delete or replace the new one.
#pragma once

#include <initializer_list>

#include "base/LUnicodeString.h"

namespace DriverManagement {

class PendingFileOperations {
public:
    // One queued operation: from `source` to `target` (an empty target: the
    // deletion of `source`); full Win32 paths, letter case ignored.
    struct Operation {
        LUnicodeString source;
        LUnicodeString target;
    };

    // Takes out every queued operation that matches one of `operations`, in
    // one read and at most one write of the list. Nothing queued is no
    // error; a failed read or write raises the registry's exception, and
    // the list is then left as it was.
    static void Cancel(std::initializer_list<Operation> operations);
};

}  // namespace DriverManagement
