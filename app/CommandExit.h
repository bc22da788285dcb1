// How a driver command's outcome, or the exception that ended it, becomes the
// installer's exit code. The commands differ only in the rows of one table
// (CommandExit.cpp).
#pragma once

#include <functional>

enum class DriverCommand { Install, Uninstall, Remove, Attach, Detach };

// Runs the command's body and answers its exit code. The body returns the
// value of the command's result enumeration (attach and detach return 0); a
// value outside it is an unreachable point. An object-model condition the
// command does not answer quietly, and any other object-model failure, is
// reported (message box) as ExitCode::Failure; a Windows error other than 5
// is reported and becomes the exit code itself. Other exceptions propagate.
int RunForExitCode(DriverCommand command, const std::function<unsigned int()>& body);
