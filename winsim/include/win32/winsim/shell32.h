// shell32 functions that winsim implements.
#pragma once

#include <winsim/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Splits a command line with the Windows quoting rules; free the result with LocalFree.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count);

#ifdef __cplusplus
}
#endif
