#include "drivermanagement/PendingFileOperations.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "system/RegistryKey.h"

namespace DriverManagement {

using LCommon::System::RegistryKey;

namespace {

const char16_t kSessionManager[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char16_t kValueName[] = u"PendingFileRenameOperations";

// The value's strings, in order; a last one left unterminated counts too.
std::vector<LUnicodeString> SplitStrings(const LBuffer& data)
{
    std::vector<LUnicodeString> strings;
    const unsigned int count = data.Size() / 2;
    std::vector<char16_t> units(count);
    for (unsigned int i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(data.Data()[2 * i] | (data.Data()[2 * i + 1] << 8));
    }
    unsigned int start = 0;
    for (unsigned int i = 0; i <= count; ++i) {
        if (i == count || units[i] == 0) {
            if (i < count || i > start) {
                strings.push_back(LUnicodeString(units.data() + start, i - start));
            }
            start = i + 1;
        }
    }
    return strings;
}

// The value's data: each string with its null, then the empty string that
// ends the list. Empty strings inside it stay (an empty target is a deletion).
LBuffer JoinStrings(const std::vector<LUnicodeString>& strings)
{
    std::vector<unsigned char> bytes;
    for (const LUnicodeString& text : strings) {
        for (unsigned int i = 0; i <= text.Length(); ++i) {
            const char16_t unit = i < text.Length() ? text.Data()[i] : 0;
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return LBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// A name of the list as a Win32 path: without the "!" of a replaceable
// target and without the \??\ prefix.
LUnicodeString Win32Name(LUnicodeString name, bool target)
{
    if (target && name.Length() != 0 && name.Data()[0] == u'!') {
        name = name.Mid(1);
    }
    const LUnicodeString prefix(u"\\??\\");
    if (name.Length() >= prefix.Length() && name.Mid(0, prefix.Length()) == prefix) {
        name = name.Mid(prefix.Length());
    }
    return name;
}

}  // namespace

void PendingFileOperations::Cancel(std::initializer_list<Operation> operations)
{
    LPtrRef<RegistryKey> key;
    LPtrRef<RegistryKey::Value> value;
    try {
        key = RegistryKey::GetLocalMachine()->Open(kSessionManager, RegistryKey::AccessRead);
        value = key->GetValue(kValueName);
    } catch (const RegistryKey::NotFoundException&) {
        return;  // nothing queued
    }
    if (value->GetType() != REG_MULTI_SZ) {
        return;
    }
    const std::vector<LUnicodeString> strings = SplitStrings(value->GetData());
    // Pairs until an empty source, the end of the list.
    std::vector<LUnicodeString> kept;
    bool cancelled = false;
    for (std::size_t at = 0; at < strings.size() && strings[at].Length() != 0; at += 2) {
        const LUnicodeString queuedTarget = at + 1 < strings.size() ? strings[at + 1] : LUnicodeString();
        const LUnicodeString queuedSource = Win32Name(strings[at], false);
        const LUnicodeString queuedWin32Target = Win32Name(queuedTarget, true);
        const bool matches = std::any_of(operations.begin(), operations.end(), [&](const Operation& operation) {
            return queuedSource.EqualsNoCase(operation.source) && queuedWin32Target.EqualsNoCase(operation.target);
        });
        if (matches) {
            cancelled = true;
            continue;
        }
        kept.push_back(strings[at]);
        kept.push_back(queuedTarget);
    }
    if (!cancelled) {
        return;
    }
    LPtrRef<RegistryKey> writable = key->Reopen(RegistryKey::AccessSetValue);
    if (kept.empty()) {
        try {
            writable->DeleteValue(kValueName);
        } catch (const RegistryKey::NotFoundException&) {
            // Gone meanwhile.
        }
        return;
    }
    writable->SetValue(kValueName, RegistryKey::Value::Create(REG_MULTI_SZ, JoinStrings(kept)));
}

}  // namespace DriverManagement
