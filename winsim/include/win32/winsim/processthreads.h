// kernel32's process functions: starting a program, waiting for it and
// reading its exit code, with the names of <processthreadsapi.h> and
// <synchapi.h>. What a started program does comes from a program model that
// winsim picks by the image's file name (winsim/ProcessTable.h).
#pragma once

#include <winsim/processenv.h>  // INFINITE and the WAIT_* results
#include <winsim/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STILL_ACTIVE 0x00000103L

// Creation flags
#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000

// STARTUPINFOW.dwFlags
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts the program that applicationName names, or else the one the command
// line begins with (quoted, or the shortest blank-separated prefix naming a
// file; ".exe" is added to a name without extension; a bare name is searched
// for in the program's folder, the current folder, the system folder, the
// Windows folder and PATH). Errors: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (a folder), ERROR_BAD_EXE_FORMAT (no Win32 program),
// ERROR_EXE_MACHINE_TYPE_MISMATCH (a 64-bit program on a 32-bit system),
// ERROR_DIRECTORY (a missing current folder), ERROR_INVALID_PARAMETER.
// The program model runs at once (winsim has one thread of execution); the
// security attributes, handle inheritance, environment block and creation
// flags are not simulated (the flags are recorded).
BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                           LPPROCESS_INFORMATION processInformation);

// Waits on a process or thread handle: WAIT_OBJECT_0 once it has ended (the
// virtual clock advances to its end), WAIT_TIMEOUT after `milliseconds`, or
// WAIT_FAILED with ERROR_INVALID_HANDLE for anything else.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// STILL_ACTIVE while the process runs.
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

#ifdef __cplusplus
}
#endif
