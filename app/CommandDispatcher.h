// Reads the command word and runs the one command it names.
#pragma once

#include "base/LUnicodeString.h"

// True when the two words have the same length and are equal with only the
// ASCII letters A-Z folded to a-z.
bool IsCommandWord(const LUnicodeString& argument, const char16_t* commandWord);

// Runs the command named by the program's arguments and returns the exit code
// (ExitCode::BadUsage for no, an empty, an unknown or an extra argument).
int RunDispatcher();
