// advapi32 functions that winsim implements (registry, services, event log).
#pragma once

#include <winsim/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
