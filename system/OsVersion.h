// The operating-system version probe: the kernel's own numbers where the
// native functions allow it, else what GetVersionExA reports. Cached once.
#pragma once

namespace LCommon {

// The classic 8-bit version-information shape (148 bytes).
struct OsVersionRecord {
    unsigned int size;
    unsigned int majorVersion;
    unsigned int minorVersion;
    unsigned int buildNumber;
    unsigned int platformId;
    char servicePack[128];
};

// Lets the probe use the native version functions of ntdll.dll (set by start-up).
void SetOsVersionProbeUseNative(unsigned int useNative);
// Forgets the cached result; only a new process (or a test) starts over.
void ResetOsVersionProbe();

// Fills the record (may be null); nonzero on success.
int GetOsVersionInfo(OsVersionRecord* record);
// True when the cached probe result says Windows NT.
bool IsPlatformNt();

}  // namespace LCommon
