#include "system/LogSource.h"

#include "base/Assert.h"
#include "base/SharedNames.h"

namespace LCommon {
namespace System {
namespace Log {

namespace {

const char16_t kEventlogRoot[] = QM_UTF16(QM_EVENT_LOG_KEY);

// A log or source is one key: an empty name or one with a backslash would
// reach another key (the log itself, or a key below a source).
bool IsSingleKeyName(const LUnicodeString& name)
{
    return name.Length() != 0 && name.Find(u"\\") == LUnicodeString::NotFound;
}

// Opens `name` below `parent`. A missing key (or a name that cannot be a
// single key) raises `Missing`; a denied access Source::AccessDeniedException.
template <class Missing>
LPtrRef<RegistryKey> OpenOrRaise(const LPtrRef<RegistryKey>& parent, const LUnicodeString& name,
                                 RegistryKey::AccessType access, bool singleKey, const char* signature, int line)
{
    if (singleKey && !IsSingleKeyName(name)) {
        BreakpointIfDebugged();
        throw Missing(signature, line, ERROR_FILE_NOT_FOUND);
    }
    try {
        return parent->Open(name, access);
    } catch (const RegistryKey::KeyNotFoundException& failure) {
        BreakpointIfDebugged();
        throw Missing(&failure, signature, line, failure.GetWindowsError());
    } catch (const RegistryKey::AccessDeniedException& failure) {
        BreakpointIfDebugged();
        throw Source::AccessDeniedException(&failure, signature, line, failure.GetWindowsError());
    }
}

[[noreturn]] void RaiseDenied(const RegistryKey::AccessDeniedException& failure, const char* signature, int line)
{
    BreakpointIfDebugged();
    throw Source::AccessDeniedException(&failure, signature, line, failure.GetWindowsError());
}

void StoreNumber(RegistryKey& key, const char16_t* name, unsigned int number)
{
    if (number != 0) {
        key.SetValue(name, RegistryKey::Value::CreateInt32(number));
        return;
    }
    try {
        key.DeleteValue(name);
    } catch (const RegistryKey::ValueNotFoundException&) {
        // Not set: nothing to remove.
    }
}

void StoreText(RegistryKey& key, const char16_t* name, const LUnicodeString& text)
{
    if (text.Length() != 0) {
        key.SetExpandStringValue(name, text);
        return;
    }
    try {
        key.DeleteValue(name);
    } catch (const RegistryKey::ValueNotFoundException&) {
        // Not set: nothing to remove.
    }
}

}  // namespace

LUnicodeString Source::KeyPath(const LUnicodeString& log, const LUnicodeString& source)
{
    LUnicodeString path(kEventlogRoot);
    path.Append(u'\\');
    path.Append(log);
    path.Append(u'\\');
    path.Append(source);
    return path;
}

Source::Source(LUnicodeString log, LUnicodeString source)
{
    LPtrRef<RegistryKey> root = OpenOrRaise<LoggerNotFoundException>(
        RegistryKey::GetLocalMachine(), kEventlogRoot, RegistryKey::AccessRead, false, L_FUNCSIG, __LINE__);
    LPtrRef<RegistryKey> logKey =
        OpenOrRaise<LogNotFoundException>(root, log, RegistryKey::AccessRead, true, L_FUNCSIG, __LINE__);
    m_key = OpenOrRaise<SourceNotFoundException>(logKey, source, RegistryKey::AccessRead, true, L_FUNCSIG, __LINE__);
}

LPtrRef<Source> Source::Create(LUnicodeString log, LUnicodeString source, unsigned int categoryCount,
                               unsigned int typesSupported, LUnicodeString categoryMessageFile,
                               LUnicodeString eventMessageFile, LUnicodeString parameterMessageFile)
{
    LPtrRef<RegistryKey> root = OpenOrRaise<LoggerNotFoundException>(
        RegistryKey::GetLocalMachine(), kEventlogRoot, RegistryKey::AccessWrite, false, L_FUNCSIG, __LINE__);
    if (!IsSingleKeyName(log) || !IsSingleKeyName(source)) {
        BreakpointIfDebugged();
        throw Exception(L_FUNCSIG, __LINE__, ERROR_INVALID_NAME);
    }
    try {
        LPtrRef<RegistryKey> logKey = root->Create(log, RegistryKey::AccessWrite);
        LPtrRef<RegistryKey> sourceKey = logKey->Create(source, RegistryKey::AccessWrite);
        StoreNumber(*sourceKey, kCategoryCountValue, categoryCount);
        StoreNumber(*sourceKey, kTypesSupportedValue, typesSupported);
        StoreText(*sourceKey, kCategoryMessageFileValue, categoryMessageFile);
        StoreText(*sourceKey, kEventMessageFileValue, eventMessageFile);
        StoreText(*sourceKey, kParameterMessageFileValue, parameterMessageFile);
        return LPtrRef<Source>(new Source(sourceKey->Reopen(RegistryKey::AccessRead)));
    } catch (const RegistryKey::AccessDeniedException& failure) {
        RaiseDenied(failure, L_FUNCSIG, __LINE__);
    }
}

void Source::Delete(LUnicodeString log, LUnicodeString source)
{
    LPtrRef<RegistryKey> root = OpenOrRaise<LoggerNotFoundException>(
        RegistryKey::GetLocalMachine(), kEventlogRoot, RegistryKey::AccessWrite, false, L_FUNCSIG, __LINE__);
    LPtrRef<RegistryKey> logKey =
        OpenOrRaise<LogNotFoundException>(root, log, RegistryKey::AccessWrite, true, L_FUNCSIG, __LINE__);
    if (!IsSingleKeyName(source)) {
        BreakpointIfDebugged();
        throw SourceNotFoundException(L_FUNCSIG, __LINE__, ERROR_FILE_NOT_FOUND);
    }
    try {
        logKey->DeleteTree(source);
    } catch (const RegistryKey::KeyNotFoundException& failure) {
        BreakpointIfDebugged();
        throw SourceNotFoundException(&failure, L_FUNCSIG, __LINE__, failure.GetWindowsError());
    } catch (const RegistryKey::AccessDeniedException& failure) {
        RaiseDenied(failure, L_FUNCSIG, __LINE__);
    }
}

unsigned int Source::QueryCategoryCount()
{
    return QueryNumber(kCategoryCountValue, L_FUNCSIG, __LINE__);
}

unsigned int Source::QueryTypesSupported()
{
    return QueryNumber(kTypesSupportedValue, L_FUNCSIG, __LINE__);
}

LUnicodeString Source::QueryCategoryMessageFile()
{
    return QueryText(kCategoryMessageFileValue, L_FUNCSIG, __LINE__);
}

LUnicodeString Source::QueryEventMessageFile()
{
    return QueryText(kEventMessageFileValue, L_FUNCSIG, __LINE__);
}

LUnicodeString Source::QueryParameterMessageFile()
{
    return QueryText(kParameterMessageFileValue, L_FUNCSIG, __LINE__);
}

void Source::ChangeCategoryCount(unsigned int count)
{
    ChangeNumber(kCategoryCountValue, count, L_FUNCSIG, __LINE__);
}

void Source::ChangeTypesSupported(unsigned int types)
{
    ChangeNumber(kTypesSupportedValue, types, L_FUNCSIG, __LINE__);
}

void Source::ChangeCategoryMessageFile(LUnicodeString path)
{
    ChangeText(kCategoryMessageFileValue, path, L_FUNCSIG, __LINE__);
}

void Source::ChangeEventMessageFile(LUnicodeString path)
{
    ChangeText(kEventMessageFileValue, path, L_FUNCSIG, __LINE__);
}

void Source::ChangeParameterMessageFile(LUnicodeString path)
{
    ChangeText(kParameterMessageFileValue, path, L_FUNCSIG, __LINE__);
}

// A setting that is missing or denied, as this family tells it.
LPtrRef<RegistryKey::Value> Source::ReadSetting(const char16_t* name, const char* signature, int line)
{
    try {
        return m_key->GetValue(name);
    } catch (const RegistryKey::ValueNotFoundException& failure) {
        BreakpointIfDebugged();
        throw ConfigNotSetException(&failure, signature, line, failure.GetWindowsError());
    } catch (const RegistryKey::AccessDeniedException& failure) {
        RaiseDenied(failure, signature, line);
    }
}

// A REG_DWORD shorter than 4 bytes is as malformed as one of another type.
unsigned int Source::QueryNumber(const char16_t* name, const char* signature, int line)
{
    LPtrRef<RegistryKey::Value> value = ReadSetting(name, signature, line);
    if (value->GetType() != REG_DWORD || value->GetData().Size() < 4) {
        BreakpointIfDebugged();
        throw InvalidConfigException(signature, line, ERROR_DATATYPE_MISMATCH);
    }
    return value->GetInt32Data();
}

LUnicodeString Source::QueryText(const char16_t* name, const char* signature, int line)
{
    LPtrRef<RegistryKey::Value> value = ReadSetting(name, signature, line);
    if (value->GetType() != REG_EXPAND_SZ) {
        BreakpointIfDebugged();
        throw InvalidConfigException(signature, line, ERROR_DATATYPE_MISMATCH);
    }
    return value->GetExpandStringData();
}

void Source::ChangeNumber(const char16_t* name, unsigned int number, const char* signature, int line)
{
    try {
        LPtrRef<RegistryKey> key = m_key->Reopen(RegistryKey::AccessWrite);
        StoreNumber(*key, name, number);
    } catch (const RegistryKey::AccessDeniedException& failure) {
        RaiseDenied(failure, signature, line);
    }
}

void Source::ChangeText(const char16_t* name, const LUnicodeString& text, const char* signature, int line)
{
    try {
        LPtrRef<RegistryKey> key = m_key->Reopen(RegistryKey::AccessWrite);
        StoreText(*key, name, text);
    } catch (const RegistryKey::AccessDeniedException& failure) {
        RaiseDenied(failure, signature, line);
    }
}

}  // namespace Log
}  // namespace System
}  // namespace LCommon
