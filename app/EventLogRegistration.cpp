#include "app/EventLogRegistration.h"

#include <windows.h>

#include "app/ExitCodes.h"
#include "base/LBuffer.h"
#include "base/SharedNames.h"
#include "system/LogSource.h"
#include "system/RegistryKey.h"

using LCommon::System::RegistryKey;
using LCommon::System::Log::Source;

namespace {

const DWORD kTypesMask = 0x7;  // error, warning, information

// The host application's event source, in the Application log.
const char16_t kLogName[] = u"Application";
const char16_t kProductName[] = QM_UTF16(QM_PRODUCT_NAME);
const char16_t kFallbackSourceName[] = u"Protected Application";

// The current list of message files, whatever the value's type; a missing
// value is an empty list. A value that cannot be read raises: the list must
// not be overwritten then. An odd last byte is no character and is dropped.
LUnicodeString ReadMessageFiles(RegistryKey& key)
{
    LPtrRef<RegistryKey::Value> value = key.GetValue(Source::kEventMessageFileValue, LPtrRef<RegistryKey::Value>());
    return value ? value->GetText() : LUnicodeString();
}

// The supported event types as stored: a value of any type and at most four
// bytes reads as a little-endian number; a missing, unreadable or longer one
// is no setting.
bool ReadTypesSupported(RegistryKey& key, DWORD& types)
{
    LPtrRef<RegistryKey::Value> value;
    try {
        value = key.GetValue(Source::kTypesSupportedValue);
    } catch (const RegistryKey::Exception&) {
        return false;
    }
    const LBuffer& data = value->GetData();
    if (data.Size() > sizeof(types)) {
        return false;
    }
    types = 0;
    for (unsigned int i = data.Size(); i-- > 0;) {
        types = (types << 8) | data.Data()[i];
    }
    return true;
}

// Registers the path in the open source key; a failed write raises.
void WriteRegistration(RegistryKey& key, const LUnicodeString& messageFilePath)
{
    LUnicodeString files = ReadMessageFiles(key);
    bool write = true;
    if (files.Length() == 0) {
        files = messageFilePath;
    } else if (files.Find(messageFilePath, LUnicodeString::NotFound, true) != LUnicodeString::NotFound) {
        write = false;
    } else {
        files.Append(u';');
        files.Append(messageFilePath);
    }
    if (write) {
        key.SetExpandStringValue(Source::kEventMessageFileValue, files);
    }

    DWORD types = 0;
    if (!ReadTypesSupported(key, types)) {
        types = kTypesMask;
    } else if ((types & kTypesMask) == kTypesMask) {
        return;
    } else {
        types |= kTypesMask;
    }
    key.SetValue(Source::kTypesSupportedValue, RegistryKey::Value::CreateInt32(types));
}

}  // namespace

int RegisterEventLogSource(LUnicodeString messageFilePath)
{
    LUnicodeString sourceName(kProductName);
    if (sourceName.Length() == 0) {
        sourceName = LUnicodeString(kFallbackSourceName);
    }
    try {
        // Created with the log (and the event-log key) where missing.
        LPtrRef<RegistryKey> key =
            RegistryKey::GetLocalMachine()->Create(Source::KeyPath(kLogName, sourceName), RegistryKey::AccessReadWrite);
        // Values written before a failure stay written.
        WriteRegistration(*key, messageFilePath);
        return ExitCode::Success;
    } catch (const RegistryKey::Exception&) {
        return ExitCode::RegistryFailure;
    }
}
