// The Win32 behaviours the installer relies on, one row each, run on winsim
// (host build) and under Wine (mingw-w64 build); compare_conformance.py sets
// the two outputs side by side. Each line is
//   <row id> TAB <what the calls answered> TAB <Wine divergence, or ->
// A row whose answer Wine gives differently from Windows says so next to the
// row, with the reason; the comparison accepts a difference only there.
//
// Usage: win32-conformance IMAGES [10]
// With 10 the host machine is Windows 10.0.19045 (under Wine the prefix is
// set to Windows 10 before the run). IMAGES holds the x64 stand-in images (tv8ohrxe.sys) and a program without
// a version resource (trivial.exe). Under Wine it is a Windows path; on the
// host a host folder whose files are put on the fresh simulated machine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/TextBoundary.h"

#ifndef _WIN32
#include <fstream>
#include <iterator>
#include <memory>

#include <winsim/Machine.h>

#include "StandinModels.h"
#endif

namespace {

using Text = std::u16string;

const Text kWork = u"C:\\qmconf";
const Text kKey = u"Software\\QmConformance";
const Text kDriver = u"tv8ohrxe";
const Text kSessionManager = u"System\\CurrentControlSet\\Control\\Session Manager";

Text g_images;

std::string Narrow(const Text& text)
{
    std::string out;
    for (char16_t unit : text) {
        out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
}

// Windows and Wine spell the system's folders in different letter case.
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Num(unsigned long long value)
{
    return std::to_string(value);
}

// "ok" or "fail <error>" for a BOOL-style result with its last error.
std::string Outcome(bool succeeded)
{
    const DWORD error = GetLastError();
    return succeeded ? "ok" : "fail " + Num(error);
}

std::string Status(LONG status)
{
    return Num(static_cast<unsigned long>(status));
}

HANDLE OpenFile(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0)
{
    return CreateFileW(ApiText(path.c_str()), access, share, nullptr, disposition, attributes, nullptr);
}

// The strings of the Session Manager's PendingFileRenameOperations, walked
// by the value's size (a deletion's target is an empty string), up to the
// empty string that ends the list of pairs.
std::vector<Text> PendingList()
{
    std::vector<Text> strings;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ApiText(kSessionManager.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return strings;
    }
    DWORD size = 0;
    RegQueryValueExW(key, ApiText(u"PendingFileRenameOperations"), nullptr, nullptr, nullptr, &size);
    std::vector<char16_t> units(size / 2 + 1, 0);
    RegQueryValueExW(key, ApiText(u"PendingFileRenameOperations"), nullptr, nullptr,
                     reinterpret_cast<BYTE*>(units.data()), &size);
    RegCloseKey(key);
    for (std::size_t at = 0; at < size / 2;) {
        const Text entry(&units[at]);
        if (entry.empty() && strings.size() % 2 == 0) {
            break;
        }
        strings.push_back(entry);
        at += entry.size() + 1;
    }
    if (strings.size() % 2 != 0) {
        strings.push_back(Text());
    }
    return strings;
}

// The pairs whose source is not the work folder's file `name`: on a real
// machine every other program's pairs stay.
std::vector<Text> WithoutPendingOf(const std::vector<Text>& list, const Text& name)
{
    const std::string ours = Lower(Narrow(u"\\??\\" + kWork + u"\\" + name));
    std::vector<Text> kept;
    for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
        if (Lower(Narrow(list[at])) == ours) {
            continue;
        }
        kept.push_back(list[at]);
        kept.push_back(list[at + 1]);
    }
    return kept;
}

// Writes the list back as MoveFileExW writes it; an empty list deletes the value.
void SetPendingList(const std::vector<Text>& list)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ApiText(kSessionManager.c_str()), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    if (list.empty()) {
        RegDeleteValueW(key, ApiText(u"PendingFileRenameOperations"));
    } else {
        Text units;
        for (const Text& entry : list) {
            units += entry;
            units.push_back(0);
        }
        units.push_back(0);
        RegSetValueExW(key, ApiText(u"PendingFileRenameOperations"), 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(units.data()), static_cast<DWORD>(units.size() * 2));
    }
    RegCloseKey(key);
}

bool WriteWholeFile(const Text& path, const std::string& contents)
{
    HANDLE file = OpenFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == contents.size();
}

std::string FileOpenOutcome(HANDLE file)
{
    const DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE) return "fail " + Num(error);
    CloseHandle(file);
    return "ok last " + Num(error);
}

HKEY CreateKey(const Text& path)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, ApiText(path.c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

struct Row {
    const char* id;
    // Empty where Wine 8 answers as Windows does.
    const char* wineDivergence;
    std::function<std::string()> check;
};

// ---------------------------------------------------------------- registry

std::vector<Row> RegistryRows()
{
    return {
        {"registry.create-disposition", "", [] {
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Fresh").c_str()));
             HKEY key = nullptr;
             DWORD first = 0, second = 0;
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Fresh").c_str()), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &first);
             RegCloseKey(key);
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Fresh").c_str()), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &second);
             RegCloseKey(key);
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Fresh").c_str()));
             return "first " + Num(first) + " second " + Num(second);
         }},
        {"registry.delete-key-with-subkey", "", [] {
             RegCloseKey(CreateKey(kKey + u"\\Parent\\Child"));
             const LONG status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Parent").c_str()));
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Parent\\Child").c_str()));
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Parent").c_str()));
             return Status(status);
         }},
        {"registry.missing-key", "", [] {
             HKEY key = nullptr;
             const LONG open =
                 RegOpenKeyExW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Missing").c_str()), 0, KEY_READ, &key);
             const LONG remove = RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Missing").c_str()));
             return "open " + Status(open) + " delete " + Status(remove);
         }},
        {"registry.query-short-buffer", "", [] {
             HKEY key = CreateKey(kKey);
             const std::vector<BYTE> data(100, 0x41);
             RegSetValueExW(key, ApiText(u"Big"), 0, REG_BINARY, data.data(), 100);
             BYTE small[8];
             DWORD size = sizeof(small), type = 0;
             const LONG status = RegQueryValueExW(key, ApiText(u"Big"), nullptr, &type, small, &size);
             DWORD nullSize = 0;
             const LONG sized = RegQueryValueExW(key, ApiText(u"Big"), nullptr, nullptr, nullptr, &nullSize);
             RegCloseKey(key);
             return Status(status) + " size " + Num(size) + " type " + Num(type) + "; null data " + Status(sized) +
                    " size " + Num(nullSize);
         }},
        {"registry.missing-value", "", [] {
             HKEY key = CreateKey(kKey);
             DWORD size = 0;
             const LONG query = RegQueryValueExW(key, ApiText(u"Nothing"), nullptr, nullptr, nullptr, &size);
             const LONG remove = RegDeleteValueW(key, ApiText(u"Nothing"));
             RegCloseKey(key);
             return "query " + Status(query) + " delete " + Status(remove);
         }},
        {"registry.enum-short-name", "", [] {
             const Text name(50, u'n');
             RegCloseKey(CreateKey(kKey + u"\\Enum\\" + name));
             HKEY key = CreateKey(kKey + u"\\Enum");
             char16_t buffer[64];
             DWORD count = 33;
             const LONG status =
                 RegEnumKeyExW(key, 0, ApiBuffer(buffer), &count, nullptr, nullptr, nullptr, nullptr);
             DWORD room = 64;
             const LONG past = RegEnumKeyExW(key, 1, ApiBuffer(buffer), &room, nullptr, nullptr, nullptr, nullptr);
             RegCloseKey(key);
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Enum\\" + name).c_str()));
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, ApiText((kKey + u"\\Enum").c_str()));
             return Status(status) + " count " + Num(count) + "; past the end " + Status(past);
         }},
        {"registry.empty-string", "", [] {
             HKEY key = CreateKey(kKey);
             const char16_t empty[1] = {0};
             RegSetValueExW(key, ApiText(u"Empty"), 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), 2);
             DWORD size = 0, type = 0;
             RegQueryValueExW(key, ApiText(u"Empty"), nullptr, &type, nullptr, &size);
             RegCloseKey(key);
             return "type " + Num(type) + " size " + Num(size);
         }},
    };
}

// ---------------------------------------------------------------- files

std::vector<Row> FileRows()
{
    return {
        {"files.find-missing", "", [] {
             WIN32_FIND_DATAW found;
             HANDLE file = FindFirstFileW(ApiText((kWork + u"\\nothing.txt").c_str()), &found);
             const DWORD fileError = GetLastError();
             HANDLE dir = FindFirstFileW(ApiText((kWork + u"\\nowhere\\nothing.txt").c_str()), &found);
             const DWORD dirError = GetLastError();
             return std::string(file == INVALID_HANDLE_VALUE ? "invalid " : "found ") + Num(fileError) +
                    (dir == INVALID_HANDLE_VALUE ? " invalid " : " found ") + Num(dirError);
         }},
        {"files.attributes-missing-dir", "", [] {
             const DWORD attributes = GetFileAttributesW(ApiText((kWork + u"\\nowhere\\x.txt").c_str()));
             const DWORD error = GetLastError();
             return std::string(attributes == INVALID_FILE_ATTRIBUTES ? "invalid " : "found ") + Num(error);
         }},
        {"files.create-always-existing", "", [] {
             WriteWholeFile(kWork + u"\\exists.txt", "x");
             SetLastError(0);
             return FileOpenOutcome(OpenFile(kWork + u"\\exists.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
         }},
        {"files.create-always-read-only", "Wine 8 replaces a read-only file with CREATE_ALWAYS; Windows refuses (5)",
         [] {
             WriteWholeFile(kWork + u"\\readonly.txt", "x");
             SetFileAttributesW(ApiText((kWork + u"\\readonly.txt").c_str()), FILE_ATTRIBUTE_READONLY);
             const std::string result =
                 FileOpenOutcome(OpenFile(kWork + u"\\readonly.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
             SetFileAttributesW(ApiText((kWork + u"\\readonly.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
             DeleteFileW(ApiText((kWork + u"\\readonly.txt").c_str()));
             return result;
         }},
        {"files.delete-read-only", "", [] {
             WriteWholeFile(kWork + u"\\readonly2.txt", "x");
             SetFileAttributesW(ApiText((kWork + u"\\readonly2.txt").c_str()), FILE_ATTRIBUTE_READONLY);
             const std::string result = Outcome(DeleteFileW(ApiText((kWork + u"\\readonly2.txt").c_str())));
             SetFileAttributesW(ApiText((kWork + u"\\readonly2.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
             DeleteFileW(ApiText((kWork + u"\\readonly2.txt").c_str()));
             return result;
         }},
        {"files.sharing", "", [] {
             WriteWholeFile(kWork + u"\\shared.txt", "x");
             HANDLE held = OpenFile(kWork + u"\\shared.txt", GENERIC_READ, 0, OPEN_EXISTING);
             const std::string second =
                 FileOpenOutcome(OpenFile(kWork + u"\\shared.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
             CloseHandle(held);
             held = OpenFile(kWork + u"\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
             const std::string removal = Outcome(DeleteFileW(ApiText((kWork + u"\\shared.txt").c_str())));
             CloseHandle(held);
             DeleteFileW(ApiText((kWork + u"\\shared.txt").c_str()));
             return "open " + second + "; delete " + removal;
         }},
        {"files.version-info", "", [] {
             const Text driver = g_images + u"\\tv8ohrxe.sys";
             DWORD handle = 0;
             const DWORD size = GetFileVersionInfoSizeW(ApiText(driver.c_str()), &handle);
             std::vector<BYTE> block(size ? size : 1);
             std::string version = "none";
             if (size && GetFileVersionInfoW(ApiText(driver.c_str()), 0, size, block.data())) {
                 VS_FIXEDFILEINFO* fixed = nullptr;
                 UINT length = 0;
                 if (VerQueryValueW(block.data(), ApiText(u"\\"), reinterpret_cast<void**>(&fixed), &length) &&
                     fixed) {
                     version = Num(fixed->dwFileVersionMS >> 16) + "." + Num(fixed->dwFileVersionMS & 0xFFFF) +
                               "." + Num(fixed->dwFileVersionLS >> 16) + "." + Num(fixed->dwFileVersionLS & 0xFFFF);
                 }
             }
             SetLastError(0);
             const DWORD missing = GetFileVersionInfoSizeW(ApiText((kWork + u"\\nothing.sys").c_str()), &handle);
             const DWORD missingError = GetLastError();
             return (size ? std::string("sized ") : std::string("zero ")) + version + "; missing " + Num(missing) +
                    " " + Num(missingError);
         }},
        {"files.version-info-none", "", [] {
             DWORD handle = 0;
             SetLastError(0);
             const DWORD size = GetFileVersionInfoSizeW(ApiText((g_images + u"\\trivial.exe").c_str()), &handle);
             const DWORD error = GetLastError();
             return Num(size) + " " + Num(error);
         }},
        {"files.running-program-image", "", [] {
             char16_t own[MAX_PATH] = {};
             GetModuleFileNameW(nullptr, ApiBuffer(own), MAX_PATH);
             const Text image(own);
             const std::string removal = Outcome(DeleteFileW(ApiText(image.c_str())));
             const std::string write =
                 FileOpenOutcome(OpenFile(image, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
             const Text moved = image + u".moved";
             const std::string rename = Outcome(MoveFileExW(ApiText(image.c_str()), ApiText(moved.c_str()), 0));
             MoveFileExW(ApiText(moved.c_str()), ApiText(image.c_str()), 0);
             return "delete " + removal + "; write " + write + "; rename " + rename;
         }},
        {"files.delayed-delete", "", [] {
             WriteWholeFile(kWork + u"\\later.txt", "x");
             const std::string first = Outcome(
                 MoveFileExW(ApiText((kWork + u"\\later.txt").c_str()), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
             const std::string second = Outcome(
                 MoveFileExW(ApiText((kWork + u"\\later.txt").c_str()), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
             const std::vector<Text> list = PendingList();
             int queued = 0;
             for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
                 if (Lower(Narrow(list[at])).find("qmconf\\later.txt") != std::string::npos) ++queued;
             }
             SetPendingList(WithoutPendingOf(list, u"later.txt"));
             return first + " " + second + " queued " + Num(queued);
         }},
        {"files.delayed-list-edited", "", [] {
             // The list is the registry value itself: what a program takes
             // out of it is gone, and the next delayed move appends to what
             // the program left. Entries are \??\ paths; a deletion's
             // target is empty, a replacing rename's target starts with '!'.
             WriteWholeFile(kWork + u"\\edit-a.txt", "a");
             WriteWholeFile(kWork + u"\\edit-b.txt", "b");
             MoveFileExW(ApiText((kWork + u"\\edit-a.txt").c_str()), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
             SetPendingList(WithoutPendingOf(PendingList(), u"edit-a.txt"));
             const std::string moved =
                 Outcome(MoveFileExW(ApiText((kWork + u"\\edit-b.txt").c_str()),
                                     ApiText((kWork + u"\\edit-c.txt").c_str()),
                                     MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
             const std::vector<Text> list = PendingList();
             std::string entries;
             for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
                 const std::string source = Lower(Narrow(list[at]));
                 if (source.find("qmconf\\edit-") != std::string::npos) {
                     entries += " [" + source + " -> " + Lower(Narrow(list[at + 1])) + "]";
                 }
             }
             SetPendingList(WithoutPendingOf(list, u"edit-b.txt"));
             return moved + entries;
         }},
        {"files.exists-on-copy", "", [] {
             WriteWholeFile(kWork + u"\\copy-a.txt", "a");
             WriteWholeFile(kWork + u"\\copy-b.txt", "b");
             const std::string refused = Outcome(CopyFileW(ApiText((kWork + u"\\copy-a.txt").c_str()),
                                                           ApiText((kWork + u"\\copy-b.txt").c_str()), TRUE));
             const std::string replaced = Outcome(CopyFileW(ApiText((kWork + u"\\copy-a.txt").c_str()),
                                                            ApiText((kWork + u"\\copy-b.txt").c_str()), FALSE));
             return "fail-if-exists " + refused + "; replace " + replaced;
         }},
    };
}

// ---------------------------------------------------------------- paths and system

std::vector<Row> SystemRows()
{
    return {
        {"paths.volume-path", "", [] {
             char16_t volume[MAX_PATH] = {};
             const std::string outcome =
                 Outcome(GetVolumePathNameW(ApiText(u"C:\\windows\\system32"), ApiBuffer(volume), MAX_PATH));
             return outcome + " " + Lower(Narrow(volume));
         }},
        {"paths.drive-type", "", [] {
             return Num(GetDriveTypeW(ApiText(u"C:\\"))) + " " + Num(GetDriveTypeW(ApiText(u"Q:\\")));
         }},
        {"paths.query-dos-device", "", [] {
             char16_t target[MAX_PATH] = {};
             const DWORD length = QueryDosDeviceW(ApiText(u"C:"), ApiBuffer(target), MAX_PATH);
             const std::string c = length ? Narrow(target) : "fail " + Num(GetLastError());
             const DWORD unknown = QueryDosDeviceW(ApiText(u"Q:"), ApiBuffer(target), MAX_PATH);
             const DWORD error = GetLastError();
             return c + "; unknown " + Num(unknown) + " " + Num(error);
         }},
        {"paths.subst-drive", "", [] {
             char16_t target[MAX_PATH] = {};
             DefineDosDeviceW(0, ApiText(u"S:"), ApiText(u"C:\\windows"));
             const DWORD length = QueryDosDeviceW(ApiText(u"S:"), ApiBuffer(target), MAX_PATH);
             const std::string result = length ? Lower(Narrow(target)) : "fail " + Num(GetLastError());
             DefineDosDeviceW(DDD_REMOVE_DEFINITION, ApiText(u"S:"), nullptr);
             return result;
         }},
        {"paths.unc-drive", "", [] {
             char16_t target[MAX_PATH] = {};
             DefineDosDeviceW(0, ApiText(u"S:"), ApiText(u"\\\\srv\\sh"));
             const DWORD length = QueryDosDeviceW(ApiText(u"S:"), ApiBuffer(target), MAX_PATH);
             const std::string result = length ? Narrow(target) : "fail " + Num(GetLastError());
             DefineDosDeviceW(DDD_REMOVE_DEFINITION, ApiText(u"S:"), nullptr);
             return result;
         }},
        {"system.environment", "", [] {
             SetEnvironmentVariableW(ApiText(u"QM_CONFORMANCE"), ApiText(u"eleven-unit"));
             char16_t room[8];
             const DWORD needed = GetEnvironmentVariableW(ApiText(u"QM_CONFORMANCE"), ApiBuffer(room), 8);
             const DWORD missing = GetEnvironmentVariableW(ApiText(u"QM_NOT_SET_ANYWHERE"), ApiBuffer(room), 8);
             const DWORD error = GetLastError();
             return "needed " + Num(needed) + "; missing " + Num(missing) + " " + Num(error);
         }},
        {"system.format-message-short", "", [] {
             // The installer formats its own texts (FORMAT_MESSAGE_FROM_STRING).
             char16_t room[4];
             const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                                                 ApiText(u"longer than the room"), 0, 0, ApiBuffer(room), 4, nullptr);
             const DWORD error = GetLastError();
             char16_t enough[32];
             const DWORD fitted = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                                                 ApiText(u"fits"), 0, 0, ApiBuffer(enough), 32, nullptr);
             return Num(length) + " " + Num(error) + "; fits " + Num(fitted);
         }},
        {"system.version", "", [] {
             OSVERSIONINFOW info = {};
             info.dwOSVersionInfoSize = sizeof(info);
             GetVersionExW(&info);
             SYSTEM_INFO native = {};
             GetNativeSystemInfo(&native);
             return Num(info.dwMajorVersion) + "." + Num(info.dwMinorVersion) + " platform " +
                    Num(info.dwPlatformId) + " architecture " + Num(native.wProcessorArchitecture);
         }},
        {"system.directories", "", [] {
             char16_t system[MAX_PATH] = {}, windows[MAX_PATH] = {};
             GetSystemDirectoryW(ApiBuffer(system), MAX_PATH);
             GetWindowsDirectoryW(ApiBuffer(windows), MAX_PATH);
             return Lower(Narrow(system)) + " " + Lower(Narrow(windows));
         }},
        {"system.wow64", "", [] {
             BOOL wow64 = TRUE;
             const std::string outcome = Outcome(IsWow64Process(GetCurrentProcess(), &wow64));
             return outcome + " " + Num(wow64);
         }},
        {"system.late-bound-missing", "", [] {
             HMODULE kernel = GetModuleHandleW(ApiText(u"kernel32.dll"));
             const bool present = GetProcAddress(kernel, "GetNativeSystemInfo") != nullptr;
             SetLastError(0);
             const bool missing = GetProcAddress(kernel, "QmNoSuchFunction") != nullptr;
             const DWORD error = GetLastError();
             return std::string(present ? "present" : "absent") + " " + (missing ? "present" : "absent") + " " +
                    Num(error);
         }},
        {"devices.absent", "", [] {
             return FileOpenOutcome(OpenFile(u"\\\\.\\qmnosuchdevice", GENERIC_READ, 0, OPEN_EXISTING));
         }},
    };
}

// ---------------------------------------------------------------- services

struct Scm {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ~Scm() { CloseServiceHandle(manager); }
};

SC_HANDLE CreateDriverService(SC_HANDLE manager, const Text& name, const Text& display, const Text& imagePath)
{
    return CreateServiceW(manager, ApiText(name.c_str()), ApiText(display.c_str()), SERVICE_ALL_ACCESS,
                          SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                          ApiText(imagePath.c_str()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string HandleOutcome(SC_HANDLE handle)
{
    const DWORD error = GetLastError();
    return handle ? "ok" : "fail " + Num(error);
}

std::string StopOutcome(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    return Outcome(ControlService(service, SERVICE_CONTROL_STOP, &status));
}

std::string StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) return "fail " + Num(GetLastError());
    return "state " + Num(status.dwCurrentState);
}

std::string DeviceState()
{
    HANDLE device = OpenFile(u"\\\\.\\tv8ohrxei", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (device == INVALID_HANDLE_VALUE) return "no device " + Num(GetLastError());
    unsigned char reply[24] = {};
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(device, 0x91012400, nullptr, 0, reply, sizeof(reply), &returned, nullptr);
    unsigned char small[4] = {};
    DWORD smallReturned = 0;
    const BOOL shortOk = DeviceIoControl(device, 0x91012400, nullptr, 0, small, sizeof(small), &smallReturned, nullptr);
    const DWORD shortError = GetLastError();
    CloseHandle(device);
    return std::string(ok ? "answered " : "refused ") + Num(returned) + " version " + Num(reply[0]) + "." +
           Num(reply[4]) + "; short buffer " + (shortOk ? "ok" : "fail " + Num(shortError)) + " " +
           Num(smallReturned);
}

// The rows of the service manager and of a real driver (the environment
// driver stand-in), in the order one driver's life takes them.
std::vector<Row> ServiceRows()
{
    static SC_HANDLE service = nullptr;
    static const Text relative = u"system32\\drivers\\tv8ohrxe.sys";
    static const Text rooted = u"\\SystemRoot\\system32\\drivers\\tv8ohrxe.sys";
    static const Text image = u"C:\\windows\\system32\\drivers\\tv8ohrxe.sys";
    return {
        {"services.open-missing", "", [] {
             Scm scm;
             return HandleOutcome(OpenServiceW(scm.manager, ApiText(u"qmnosuchservice"), SERVICE_ALL_ACCESS));
         }},
        {"services.start-relative-driver",
         "Wine 8's driver host refuses a relative ImagePath (1114); Windows loads it from the system root",
         [] {
             Scm scm;
             CopyFileW(ApiText((g_images + u"\\tv8ohrxe.sys").c_str()), ApiText(image.c_str()), FALSE);
             service = CreateDriverService(scm.manager, kDriver, u"QM conformance driver", relative);
             if (!service) return "create fail " + Num(GetLastError());
             const std::string started = Outcome(StartServiceW(service, 0, nullptr));
             StopOutcome(service);
             return started;
         }},
        {"services.start-driver", "", [] {
             ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                  ApiText(rooted.c_str()), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
             const std::string started = Outcome(StartServiceW(service, 0, nullptr));
             const std::string again = Outcome(StartServiceW(service, 0, nullptr));
             return started + " " + StateOf(service) + "; again " + again;
         }},
        {"devices.state-query", "", [] { return DeviceState(); }},
        {"services.create-existing", "", [] {
             Scm scm;
             SC_HANDLE twin = CreateDriverService(scm.manager, kDriver, u"other display", rooted);
             const std::string same = HandleOutcome(twin);
             if (twin) CloseServiceHandle(twin);
             SC_HANDLE display = CreateDriverService(scm.manager, u"qmconftwin", u"QM conformance driver", rooted);
             const std::string displayed = HandleOutcome(display);
             if (display) {
                 DeleteService(display);
                 CloseServiceHandle(display);
             }
             return "name " + same + "; display name " + displayed;
         }},
        {"services.config-short-buffer", "", [] {
             BYTE room[8];
             DWORD needed = 0;
             const std::string outcome = Outcome(
                 QueryServiceConfigW(service, reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(room), sizeof(room), &needed));
             return outcome + (needed > sizeof(room) ? " needed set" : " needed not set");
         }},
        {"files.loaded-driver-image",
         "Wine 8 holds every loaded driver's file like a DLL; Windows before 10 holds none (paging-file backed), "
         "Windows 10 holds a driver started at run time (delete 5, write 32, rename allowed)",
         [] {
             const std::string removal = Outcome(DeleteFileW(ApiText(image.c_str())));
             // A driver image that could be deleted is put back for the rows after.
             CopyFileW(ApiText((g_images + u"\\tv8ohrxe.sys").c_str()), ApiText(image.c_str()), TRUE);
             const std::string write = FileOpenOutcome(OpenFile(image, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
             const Text moved = image + u".moved";
             const std::string rename = Outcome(MoveFileExW(ApiText(image.c_str()), ApiText(moved.c_str()), 0));
             MoveFileExW(ApiText(moved.c_str()), ApiText(image.c_str()), 0);
             return "delete " + removal + "; write " + write + "; rename " + rename;
         }},
        {"services.stop-driver", "", [] {
             const std::string stopped = StopOutcome(service);
             const std::string again = StopOutcome(service);
             return stopped + "; again " + again + " " + StateOf(service);
         }},
        {"services.marked-for-delete", "", [] {
             const std::string marked = Outcome(DeleteService(service));
             const std::string again = Outcome(DeleteService(service));
             Scm scm;
             SC_HANDLE other = OpenServiceW(scm.manager, ApiText(kDriver.c_str()), SERVICE_ALL_ACCESS);
             const std::string opened = HandleOutcome(other);
             if (other) CloseServiceHandle(other);
             SC_HANDLE created = CreateDriverService(scm.manager, kDriver, u"QM conformance driver 2", rooted);
             const std::string create = HandleOutcome(created);
             if (created) CloseServiceHandle(created);
             return "delete " + marked + "; again " + again + "; open " + opened + "; create " + create;
         }},
        {"services.start-marked-for-delete",
         "Wine 8 starts a service marked for delete; Windows refuses (1072)",
         [] {
             const std::string started = Outcome(StartServiceW(service, 0, nullptr));
             StopOutcome(service);
             CloseServiceHandle(service);
             service = nullptr;
             Scm scm;
             SC_HANDLE gone = OpenServiceW(scm.manager, ApiText(kDriver.c_str()), SERVICE_ALL_ACCESS);
             const std::string after = HandleOutcome(gone);
             if (gone) CloseServiceHandle(gone);
             return started + "; after the last handle " + after;
         }},
        {"services.delete-running-driver", "", [] {
             Scm scm;
             service = CreateDriverService(scm.manager, kDriver, u"QM conformance driver", rooted);
             if (!service) return "create fail " + Num(GetLastError());
             StartServiceW(service, 0, nullptr);
             const std::string marked = Outcome(DeleteService(service));
             const std::string running = StateOf(service);
             StopOutcome(service);
             CloseServiceHandle(service);
             service = nullptr;
             SC_HANDLE gone = OpenServiceW(scm.manager, ApiText(kDriver.c_str()), SERVICE_ALL_ACCESS);
             const std::string after = HandleOutcome(gone);
             if (gone) CloseServiceHandle(gone);
             return marked + " " + running + "; stopped and closed, open " + after;
         }},
    };
}

int RunRows()
{
    CreateDirectoryW(ApiText(kWork.c_str()), nullptr);
    std::vector<Row> rows;
    for (auto part : {RegistryRows, FileRows, SystemRows, ServiceRows}) {
        for (Row& row : part()) rows.push_back(row);
    }
    for (const Row& row : rows) {
        const std::string result = row.check();
        std::printf("%s\t%s\t%s\n", row.id, result.c_str(), *row.wineDivergence ? row.wineDivergence : "-");
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

#ifdef _WIN32
int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: win32-conformance IMAGES\n");
        return 2;
    }
    for (const char* p = argv[1]; *p; ++p) g_images.push_back(static_cast<char16_t>(*p));
    return RunRows();
}
#else
namespace {
std::vector<unsigned char> ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "10") == 0)) {
        std::fprintf(stderr, "usage: win32-conformance IMAGES [10]\n");
        return 2;
    }
    // A fresh default machine, with the images where the Wine run has them,
    // and the stand-in driver's model for its image.
    Standins::StandinModels::RegisterModels();
    std::unique_ptr<winsim::Machine> machine(new winsim::Machine());
    g_images = kWork + u"\\images";
    if (argc == 3) {
        machine->facts.majorVersion = 10;
        machine->facts.minorVersion = 0;
        machine->facts.buildNumber = 19045;
    }
    machine->files.MakeDirectory(kWork);
    machine->files.MakeDirectory(g_images);
    for (const char* name : {"tv8ohrxe.sys", "trivial.exe"}) {
        const std::vector<unsigned char> bytes = ReadHostFile(std::string(argv[1]) + "/" + name);
        if (bytes.empty()) {
            std::fprintf(stderr, "win32-conformance: cannot read %s/%s\n", argv[1], name);
            return 2;
        }
        Text unitName;
        for (const char* p = name; *p; ++p) unitName.push_back(static_cast<char16_t>(*p));
        machine->files.MakeFile(g_images + u"\\" + unitName, bytes);
    }
    // This program's own file, in use while it runs.
    machine->files.MakeFile(machine->process.ModulePath(), std::string("this program"));
    machine->files.LockImage(machine->process.ModulePath());
    winsim::ScopedMachine current(*machine);
    return RunRows();
}
#endif
