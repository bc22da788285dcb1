// Reads the command word and runs the one command it names.
#pragma once

#include "base/LUnicodeString.h"

// Exit code for bad usage: no, empty, unknown or extra arguments.
const int kExitBadUsage = -201;

// True when the two words have the same length and are equal with only the
// ASCII letters A-Z folded to a-z.
bool IsCommandWord(const LUnicodeString& argument, const char16_t* commandWord);

// Runs the command named by the program's arguments and returns the exit code.
int RunDispatcher();
