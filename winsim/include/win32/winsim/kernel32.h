// kernel32 and ntdll functions that winsim implements.
#pragma once

#include <winsim/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Errors
DWORD WINAPI GetLastError(void);
// Sets the value that GetLastError then answers for the calling thread.
void WINAPI SetLastError(DWORD error);

// Process, modules and late binding
LPWSTR WINAPI GetCommandLineW(void);
LPSTR WINAPI GetCommandLineA(void);
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
// A library that SystemFacts marks missing by its lower-case file name never loads here.
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
BOOL WINAPI FreeLibrary(HMODULE module);
// Names are compared with case, as export names are. A lacking name answers null even though its
// library loaded.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
HANDLE WINAPI GetCurrentProcess(void);
BOOL WINAPI IsDebuggerPresent(void);
void WINAPI DebugBreak(void);

// Memory
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
// A fixed block with its bytes zeroed.
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success; the handle itself comes back on failure.
HLOCAL WINAPI LocalFree(HLOCAL mem);

// Interlocked operations (atomic, returning the new value)
LONG WINAPI InterlockedIncrement(LONG volatile* addend);
LONG WINAPI InterlockedDecrement(LONG volatile* addend);

// Messages
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPWSTR buffer, DWORD size, va_list* arguments);

// Code pages (code page 0, the ANSI page, is Windows-1252 on winsim)
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
// With this flag, input that does not decode makes the conversion fail instead of being replaced.
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400
// A count of -1 takes a null-terminated string and counts the terminator in the result. A
// wideCharCount of 0 writes nothing and answers the length needed.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

#ifdef __cplusplus
}
#endif
