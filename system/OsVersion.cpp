#include "system/OsVersion.h"

#include <windows.h>

#include <cstring>

#include "base/TextBoundary.h"

namespace LCommon {

namespace {

const unsigned int kRecordSize = 148;
const unsigned int kPlatformNt = 2;

struct ProbeState {
    unsigned int useNative = 0;
    bool cached = false;
    OsVersionRecord record = {};
};

ProbeState g_probe;

typedef void(WINAPI* RtlGetNtVersionNumbersFunction)(DWORD*, DWORD*, DWORD*);
typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOW*);

template <class Function>
Function Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// 1: success, 0: the probe failed, -1: no native answer, fall back.
int ProbeNative(OsVersionRecord& record)
{
    HMODULE ntdll = GetModuleHandleW(ApiText(u"ntdll.dll"));
    if (!ntdll) {
        return -1;
    }
    if (RtlGetNtVersionNumbersFunction numbers = Resolve<RtlGetNtVersionNumbersFunction>(ntdll, "RtlGetNtVersionNumbers")) {
        DWORD major = 0;
        DWORD minor = 0;
        DWORD build = 0;
        numbers(&major, &minor, &build);
        record.majorVersion = major;
        record.minorVersion = minor;
        record.buildNumber = build & 0xFFFF;
        record.platformId = kPlatformNt;
        return 1;
    }
    if (RtlGetVersionFunction getVersion = Resolve<RtlGetVersionFunction>(ntdll, "RtlGetVersion")) {
        OSVERSIONINFOW info;
        std::memset(&info, 0, sizeof(info));
        info.dwOSVersionInfoSize = sizeof(info);
        if (getVersion(&info) != 0) {
            return 0;
        }
        record.majorVersion = info.dwMajorVersion;
        record.minorVersion = info.dwMinorVersion;
        record.buildNumber = info.dwBuildNumber;
        record.platformId = info.dwPlatformId;
        return 1;
    }
    return -1;
}

}  // namespace

void SetOsVersionProbeUseNative(unsigned int useNative)
{
    g_probe.useNative = useNative;
}

void ResetOsVersionProbe()
{
    g_probe = ProbeState();
}

int GetOsVersionInfo(OsVersionRecord* out)
{
    if (!g_probe.cached) {
        OsVersionRecord record;
        std::memset(&record, 0, sizeof(record));
        record.size = kRecordSize;
        int native = g_probe.useNative ? ProbeNative(record) : -1;
        if (native == 0) {
            return 0;
        }
        if (native < 0) {
            OSVERSIONINFOA info;
            std::memset(&info, 0, sizeof(info));
            info.dwOSVersionInfoSize = sizeof(info);
            if (!GetVersionExA(&info)) {
                return 0;
            }
            record.majorVersion = info.dwMajorVersion;
            record.minorVersion = info.dwMinorVersion;
            record.buildNumber = info.dwBuildNumber;
            record.platformId = info.dwPlatformId;
            std::memcpy(record.servicePack, info.szCSDVersion, sizeof(record.servicePack));
            record.servicePack[sizeof(record.servicePack) - 1] = '\0';
        }
        record.size = kRecordSize;
        g_probe.record = record;
        g_probe.cached = true;
    }
    if (out) {
        *out = g_probe.record;
    }
    return 1;
}

bool IsPlatformNt()
{
    return g_probe.cached && g_probe.record.platformId == kPlatformNt;
}

}  // namespace LCommon
