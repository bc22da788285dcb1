// winsim's <windows.h>: the slice of the Win32 API that the installer uses,
// with the real names, types, constants and calling shapes. Text is UTF-16
// as char16_t, since wchar_t is 32 bits on the host.
#pragma once

#include <winsim/types.h>
#include <winsim/errors.h>
#include <winsim/kernel32.h>
#include <winsim/fileapi.h>
#include <winsim/sysinfo.h>
#include <winsim/processenv.h>
#include <winsim/processthreads.h>
#include <winsim/user32.h>
#include <winsim/advapi32.h>
#include <winsim/winreg.h>
#include <winsim/winsvc.h>
#include <winsim/version.h>
