// setupapi types and functions that winsim implements (loaded at run time
// through LoadLibraryW("setupapi.dll"), as the installer does).
#pragma once

#include <winsim/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_SERVICE 0x00000004
#define SPDRP_CLASS 0x00000007
#define SPDRP_CLASSGUID 0x00000008

typedef UINT DI_FUNCTION;
#define DIF_REMOVE 0x00000005

typedef struct _SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

#ifdef __cplusplus
}
#endif
