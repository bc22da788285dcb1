#include "system/Manager.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "base/Assert.h"
#include "base/SystemErrorException.h"
#include "base/TextBoundary.h"
#include "system/OsVersion.h"
#include "system/SystemFronts.h"

namespace LCommon {
namespace System {

namespace {

typedef void(WINAPI* GetNativeSystemInfoFunction)(SYSTEM_INFO*);
typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, BOOL*);
typedef BOOL(WINAPI* Wow64DisableFunction)(PVOID*);
typedef BOOL(WINAPI* Wow64RevertFunction)(PVOID);

void* ResolveExport(HMODULE module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

[[noreturn]] void ThrowLastError(const char* signature, int line)
{
    DWORD error = GetLastError();
    BreakpointIfDebugged();
    throw WindowsErrorException(signature, line, error);
}

// The directory a query answers, at most MAX_PATH - 1 units; a failure
// raises with the caller's signature and line.
LUnicodeString QueryDirectory(UINT (*query)(char16_t*, UINT), const char* signature, int line)
{
    char16_t buffer[MAX_PATH];
    UINT length = query(buffer, MAX_PATH);
    if (length == 0) {
        ThrowLastError(signature, line);
    }
    return LUnicodeString(buffer, length < MAX_PATH ? length : MAX_PATH - 1);
}

}  // namespace

Manager::Manager()
    : m_notNt(0),
      m_majorVersion(0),
      m_minorVersion(0),
      m_getNativeSystemInfo(nullptr),
      m_isWow64Process(nullptr),
      m_wow64Disable(nullptr),
      m_wow64Revert(nullptr)
{
    static const char kSignature[] = "__cdecl LCommon::System::Manager::Manager(void)";

    // The ordinary query only proves the version functions answer; the native
    // facts come from the probe below.
    OSVERSIONINFOW ordinary;
    std::memset(&ordinary, 0, sizeof(ordinary));
    ordinary.dwOSVersionInfoSize = sizeof(ordinary);
    if (!GetVersionExU(&ordinary)) {
        ThrowLastError(kSignature, 90);
    }

    OsVersionRecord record;
    if (!GetOsVersionInfo(&record)) {
        BreakpointIfDebugged();
        throw WindowsErrorException(kSignature, 107, 1);
    }
    m_notNt = record.platformId != VER_PLATFORM_WIN32_NT ? 1 : 0;
    m_majorVersion = record.majorVersion;
    m_minorVersion = record.minorVersion;

    HMODULE kernel = GetModuleHandleU(u"kernel32.dll");
    if (!kernel) {
        ThrowLastError(kSignature, 123);
    }
    m_getNativeSystemInfo = ResolveExport(kernel, "GetNativeSystemInfo");
    m_isWow64Process = ResolveExport(kernel, "IsWow64Process");
    m_wow64Disable = ResolveExport(kernel, "Wow64DisableWow64FsRedirection");
    m_wow64Revert = ResolveExport(kernel, "Wow64RevertWow64FsRedirection");
    if (!m_wow64Disable || !m_wow64Revert) {
        m_wow64Disable = nullptr;
        m_wow64Revert = nullptr;
    }
}

Manager::~Manager() = default;

Manager::MachineType Manager::GetMachineType()
{
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof(info));
    if (m_getNativeSystemInfo) {
        reinterpret_cast<GetNativeSystemInfoFunction>(m_getNativeSystemInfo)(&info);
    } else {
        GetSystemInfo(&info);
    }
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
        return MachineX86;
    case PROCESSOR_ARCHITECTURE_AMD64:
        return MachineX64;
    case PROCESSOR_ARCHITECTURE_IA64:
        return MachineIa64;
    default:
        return MachineUnknown;
    }
}

unsigned int Manager::IsNt50OrLater()
{
    return (m_notNt == 0 && m_majorVersion >= 5) ? 1 : 0;
}

unsigned int Manager::IsNt52OrLater()
{
    return (m_notNt == 0 && (m_majorVersion > 5 || (m_majorVersion == 5 && m_minorVersion > 1))) ? 1 : 0;
}

unsigned int Manager::IsProcessUnderWow64(void* process)
{
    if (!m_isWow64Process) {
        return 0;
    }
    BOOL under = FALSE;
    if (!reinterpret_cast<IsWow64ProcessFunction>(m_isWow64Process)(process, &under)) {
        ThrowLastError("unsigned int __cdecl LCommon::System::Manager::IsProcessUnderWow64(void *)", 566);
    }
    return under ? 1 : 0;
}

unsigned long long Manager::GetSystemTime()
{
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    FILETIME time;
    if (!SystemTimeToFileTime(&now, &time)) {
        ThrowLastError(L_FUNCSIG, 614);
    }
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

LPtrRef<Wow64FsRedirectionState> Manager::DisableWow64FsRedirection()
{
    if (IsProcessUnderWow64(GetCurrentProcess()) && m_wow64Disable && m_wow64Revert) {
        PVOID saved = nullptr;
        if (!reinterpret_cast<Wow64DisableFunction>(m_wow64Disable)(&saved)) {
            ThrowLastError("class LPtrRef<class LCommon::System::Wow64FsRedirectionState> __cdecl "
                           "LCommon::System::Manager::DisableWow64FsRedirection(void)",
                           583);
        }
        return LPtrRef<Wow64FsRedirectionState>(new Wow64FsRedirectionState(saved));
    }
    return LPtrRef<Wow64FsRedirectionState>(new Wow64FsRedirectionState());
}

void Manager::RestoreWow64FsRedirection(LPtrRef<Wow64FsRedirectionState> state)
{
    if (state->IsSupported()) {
        if (!reinterpret_cast<Wow64RevertFunction>(m_wow64Revert)(state->GetState())) {
            ThrowLastError("void __cdecl LCommon::System::Manager::RestoreWow64FsRedirection(class "
                           "LPtrRef<class LCommon::System::Wow64FsRedirectionState>)",
                           602);
        }
    }
}

LUnicodeString Manager::GetWindowsDirectoryW()
{
    return QueryDirectory(GetWindowsDirectoryU, L_FUNCSIG, 666);
}

LUnicodeString Manager::GetSystemDirectoryW()
{
    return QueryDirectory(GetSystemDirectoryU, L_FUNCSIG, 674);
}

LUnicodeString Manager::AppendBackslash(LUnicodeString path)
{
    unsigned int length = path.Length();
    if (length != 0 && path.Data()[length - 1] != u'\\') {
        path.Append(u'\\');
    }
    return path;
}

LUnicodeString Manager::GetDriversDirectory()
{
    LUnicodeString directory;
    if (m_notNt) {
        directory = AppendBackslash(GetWindowsDirectoryW());
        directory.Append(LUnicodeString(u"system32\\drivers"));
    } else {
        directory = AppendBackslash(GetSystemDirectoryW());
        directory.Append(LUnicodeString(u"drivers"));
    }
    return directory;
}

LUnicodeString Manager::GetProgramModulePathName()
{
    DWORD capacity = MAX_PATH;
    for (;;) {
        LBuffer buffer;
        buffer.SetSize(static_cast<unsigned long long>(capacity) * sizeof(char16_t));
        char16_t* units = reinterpret_cast<char16_t*>(buffer.Lock());
        DWORD length = GetModuleFileNameU(nullptr, units, capacity);
        if (length == 0) {
            buffer.Unlock();
            ThrowLastError("class LUnicodeString __cdecl LCommon::System::Manager::GetProgramModulePathName(void)", 716);
        }
        if (length < capacity) {
            LUnicodeString path(units, length);
            buffer.Unlock();
            return path;
        }
        buffer.Unlock();
        capacity *= 2;
    }
}

LUnicodeStringArray Manager::GetProgramArguments()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        ThrowLastError("class LUnicodeStringArray __cdecl LCommon::System::Manager::GetProgramArguments(void)", 743);
    }
    LUnicodeStringArray result;
    for (int i = 0; i < count; ++i) {
        result.Add(LUnicodeString(UnitText(arguments[i])));
    }
    LocalFree(arguments);
    return result;
}

}  // namespace System
}  // namespace LCommon
