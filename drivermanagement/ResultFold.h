// How the results of one operation on several objects fold into one result:
// the rules every composite applies to its members, and the command layer to
// two passes of one removal. Each fold takes the set of values seen, one bit
// per value, and relies on the enumerations that share a fold having the
// same values.
#pragma once

#include "drivermanagement/Results.h"

namespace DriverManagement {
namespace ResultFold {

// The bit of one value in a set of values seen.
constexpr unsigned int Bit(unsigned int value)
{
    return 1u << value;
}

// Install and Activate: 4 only when every member answered 4.
unsigned int SetUp(unsigned int seen);
// Remove and Deactivate: 2 only when every member answered 2.
unsigned int TakeDown(unsigned int seen);
// Uninstall and Purge.
unsigned int Uninstall(unsigned int seen);

// Two results of one operation, folded.
RemoveResult Folded(RemoveResult first, RemoveResult second);
UninstallResult Folded(UninstallResult first, UninstallResult second);

}  // namespace ResultFold
}  // namespace DriverManagement
