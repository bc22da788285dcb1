// The installer's exit codes: its whole answer to the setup or launcher that
// started it. Besides these, a command that fails in a system call answers
// that call's Windows error code (after its message box).
#pragma once

namespace ExitCode {

// Done, including "nothing to do".
constexpr int Success = 0;
// Uninstall left something in place: partly removed, or still referenced.
constexpr int PartlyRemoved = -1;
// A restart completes the operation.
constexpr int RebootNeeded = -100;
// Uninstall partly removed, and a restart is needed.
constexpr int PartlyRemovedRebootNeeded = -101;
// An unexpected failure (a message box may have been shown).
constexpr int Failure = -200;
// No command word, an empty or unknown one, or extra arguments.
constexpr int BadUsage = -201;
// This Windows version or processor is not supported (install).
constexpr int IncompatibleOs = -202;
// Windows error 5, answered without a message box.
constexpr int AccessDenied = -203;
// A component is in use and cannot be stopped or replaced now.
constexpr int UsageConflict = -204;
// The service cannot be started in Safe Mode (install).
constexpr int NotSafeBootService = -205;
// "/eventlog:register" when the registry refuses: STATUS_UNSUCCESSFUL.
constexpr int RegistryFailure = static_cast<int>(0xC0000001u);

}  // namespace ExitCode
