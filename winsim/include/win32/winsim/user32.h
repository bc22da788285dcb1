// user32 functions that winsim implements.
#pragma once

#include <winsim/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1

// Never shown: winsim records the box and answers IDOK.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The GUI entry that the product defines and winsim's process entry calls.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

#define SW_SHOWDEFAULT 10

#ifdef __cplusplus
}
#endif
