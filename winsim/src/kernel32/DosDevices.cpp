// QueryDosDeviceW and DefineDosDeviceW: drive letters, SUBST drives and the
// \\.\ names of devices.
#include <windows.h>

#include <winsim/NameCompare.h>

#include "ApiEntry.h"
#include "files/PathText.h"
#include "files/Win32Path.h"

namespace {

using winsim::Fail;

// Writes the names as a multi-string (each terminated, one more zero at the
// end) and answers the units stored, or fails with ERROR_INSUFFICIENT_BUFFER.
DWORD StoreMultiString(winsim::Machine& machine, const std::vector<std::u16string>& names, LPWSTR buffer, DWORD max)
{
    std::u16string text;
    for (const std::u16string& name : names) {
        text += name;
        text.push_back(0);
    }
    text.push_back(0);
    if (!buffer || text.size() > max) {
        return Fail(machine, ERROR_INSUFFICIENT_BUFFER, 0u);
    }
    text.copy(buffer, text.size());
    return static_cast<DWORD>(text.size());
}

}  // namespace

extern "C" {

DWORD WINAPI QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD max)
{
    WINSIM_API_ENTRY(0);
    if (!deviceName) {
        std::vector<std::u16string> names = machine.files.DosDeviceNames();
        for (const winsim::Device& device : machine.devices.Devices()) {
            names.push_back(device.linkName);
        }
        return StoreMultiString(machine, names, targetPath, max);
    }
    std::vector<std::u16string> targets = machine.files.DosDeviceTargets(deviceName);
    if (targets.empty()) {
        if (const winsim::Device* device = machine.devices.Find(deviceName)) {
            targets.push_back(device->deviceName);
        }
    }
    if (targets.empty()) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, 0u);
    }
    return StoreMultiString(machine, targets, targetPath, max);
}

BOOL WINAPI DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath)
{
    WINSIM_API_ENTRY(FALSE);
    if (!deviceName || !*deviceName) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    // A definition is kept as an NT path (\??\C:\dir, \??\UNC\srv\share)
    // unless it is raw.
    std::u16string target;
    if (targetPath) {
        target = (flags & DDD_RAW_TARGET_PATH) ? std::u16string(targetPath)
                                               : winsim::PathText::NtTargetOf(std::u16string(targetPath));
    }
    if (flags & DDD_REMOVE_DEFINITION) {
        std::vector<std::u16string> targets = machine.files.DosDeviceTargets(deviceName);
        const std::u16string* chosen = nullptr;
        for (const std::u16string& candidate : targets) {
            bool matches = !targetPath ||
                           ((flags & DDD_EXACT_MATCH_ON_REMOVE)
                                ? winsim::NamesEqual(candidate, target)
                                : winsim::NamesEqual(candidate.substr(0, target.size()), target));
            if (matches) {
                chosen = &candidate;
                break;
            }
        }
        if (!chosen || !machine.files.RemoveDosDevice(deviceName, chosen)) {
            return Fail(machine, ERROR_FILE_NOT_FOUND, FALSE);
        }
        return TRUE;
    }
    if (!targetPath || !*targetPath) {
        return Fail(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    machine.files.DefineDosDevice(deviceName, target);
    return TRUE;
}

}  // extern "C"
