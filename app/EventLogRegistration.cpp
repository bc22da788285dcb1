#include "app/EventLogRegistration.h"

#include <windows.h>

#include "base/LBuffer.h"
#include "system/RegistryFronts.h"

namespace {

const int kRegistryFailure = static_cast<int>(0xC0000001u);
const DWORD kTypesMask = 0x7;  // error, warning, information

// The host application's event source.
const char16_t kProductName[] = u"Quillmarsh";
const char16_t kFallbackSourceName[] = u"Protected Application";

// The current list of message files; a missing value is an empty list.
// False when the value cannot be read: the list must not be overwritten then.
bool ReadMessageFiles(HKEY key, LUnicodeString& text)
{
    text = LUnicodeString();
    DWORD size = 0;
    LONG result = LCommon::System::RegQueryValueExU(key, u"EventMessageFile", nullptr, nullptr, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (result != ERROR_SUCCESS) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    // The whole value is read; an odd last byte is no character and is dropped.
    DWORD room = (size + 1) & ~1u;
    LBuffer data;
    data.SetSize(room);
    BYTE* bytes = static_cast<BYTE*>(data.Lock());
    result = LCommon::System::RegQueryValueExU(key, u"EventMessageFile", nullptr, nullptr, bytes, &room);
    if (result == ERROR_SUCCESS) {
        const char16_t* units = reinterpret_cast<const char16_t*>(bytes);
        unsigned int count = 0;
        while (count < room / 2 && units[count] != u'\0') {
            ++count;
        }
        text = LUnicodeString(units, count);
    }
    data.Unlock();
    return result == ERROR_SUCCESS;
}

// Registers the path in the open source key; false when a write fails.
bool WriteRegistration(HKEY key, const LUnicodeString& messageFilePath)
{
    LUnicodeString files;
    if (!ReadMessageFiles(key, files)) {
        return false;
    }
    bool write = true;
    if (files.Length() == 0) {
        files = messageFilePath;
    } else if (files.Find(messageFilePath, LUnicodeString::NotFound, true) != LUnicodeString::NotFound) {
        write = false;
    } else {
        files.Append(u';');
        files.Append(messageFilePath);
    }
    if (write && LCommon::System::RegSetValueExU(key, u"EventMessageFile", 0, REG_EXPAND_SZ,
                                                 reinterpret_cast<const BYTE*>(files.Data()),
                                                 (files.Length() + 1) * sizeof(char16_t)) != ERROR_SUCCESS) {
        return false;
    }

    DWORD types = 0;
    DWORD size = sizeof(types);
    if (LCommon::System::RegQueryValueExU(key, u"TypesSupported", nullptr, nullptr, reinterpret_cast<BYTE*>(&types),
                                          &size) != ERROR_SUCCESS) {
        types = kTypesMask;
    } else if ((types & kTypesMask) == kTypesMask) {
        return true;
    } else {
        types |= kTypesMask;
    }
    return LCommon::System::RegSetValueExU(key, u"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                           sizeof(types)) == ERROR_SUCCESS;
}

}  // namespace

int RegisterEventLogSource(LUnicodeString messageFilePath)
{
    LUnicodeString sourceName(kProductName);
    if (sourceName.Length() == 0) {
        sourceName = LUnicodeString(kFallbackSourceName);
    }
    LUnicodeString keyPath = LUnicodeString::Format(u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%1!s!",
                                                    sourceName.Data());
    HKEY key = nullptr;
    if (LCommon::System::RegCreateKeyExU(HKEY_LOCAL_MACHINE, keyPath.Data(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return kRegistryFailure;
    }
    // Values written before a failure stay written.
    bool written = WriteRegistration(key, messageFilePath);
    RegCloseKey(key);
    return written ? 0 : kRegistryFailure;
}
