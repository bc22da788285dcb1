// An event-log source: the registry key under which Windows finds the message
// files for the events a driver or service writes,
// HKLM\System\CurrentControlSet\Services\EventLog\<log>\<source>. Callers
// see a missing log, a missing source, a missing setting or a malformed one
// as exceptions of the Source::Exception family rather than registry errors.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/SystemErrorException.h"
#include "system/RegistryKey.h"

namespace LCommon {
namespace System {
namespace Log {

class Source : public LRefObject {
public:
    // The not-found, config-not-set and access-denied exceptions replace a
    // registry exception: they carry it as their cause, and its code.
    L_EXCEPTION_CLASS(Exception, WindowsErrorException);
    L_EXCEPTION_CLASS(NotFoundException, Exception);
    // The "Eventlog" root key is missing.
    L_EXCEPTION_CLASS(LoggerNotFoundException, NotFoundException);
    L_EXCEPTION_CLASS(LogNotFoundException, NotFoundException);
    // A missing source is also a missing log to callers that only ask
    // whether the registration is there.
    L_EXCEPTION_CLASS(SourceNotFoundException, LogNotFoundException);
    // A queried value does not exist.
    L_EXCEPTION_CLASS(ConfigNotSetException, Exception);
    // A queried value has the wrong form (ERROR_DATATYPE_MISMATCH).
    L_EXCEPTION_CLASS(InvalidConfigException, Exception);
    L_EXCEPTION_CLASS(AccessDeniedException, Exception);

    // The names of a source's settings in its key.
    static constexpr const char16_t* kCategoryCountValue = u"CategoryCount";
    static constexpr const char16_t* kTypesSupportedValue = u"TypesSupported";
    static constexpr const char16_t* kCategoryMessageFileValue = u"CategoryMessageFile";
    static constexpr const char16_t* kEventMessageFileValue = u"EventMessageFile";
    static constexpr const char16_t* kParameterMessageFileValue = u"ParameterMessageFile";

    // The source's key below HKLM.
    static LUnicodeString KeyPath(const LUnicodeString& log, const LUnicodeString& source);

    // Opens an existing source for reading.
    Source(LUnicodeString log, LUnicodeString source);

    // Creates the log and source keys as needed and writes the settings: a
    // zero number or an empty text removes the setting.
    static LPtrRef<Source> Create(LUnicodeString log, LUnicodeString source, unsigned int categoryCount,
                                  unsigned int typesSupported, LUnicodeString categoryMessageFile,
                                  LUnicodeString eventMessageFile, LUnicodeString parameterMessageFile);
    // Removes the source key with everything below it.
    static void Delete(LUnicodeString log, LUnicodeString source);

    unsigned int QueryCategoryCount();
    unsigned int QueryTypesSupported();
    // The texts as stored: environment references are not expanded.
    LUnicodeString QueryCategoryMessageFile();
    LUnicodeString QueryEventMessageFile();
    LUnicodeString QueryParameterMessageFile();

    // 0 or an empty text removes the setting; a missing one is no error.
    void ChangeCategoryCount(unsigned int count);
    void ChangeTypesSupported(unsigned int types);
    void ChangeCategoryMessageFile(LUnicodeString path);
    void ChangeEventMessageFile(LUnicodeString path);
    void ChangeParameterMessageFile(LUnicodeString path);

private:
    explicit Source(const LPtrRef<RegistryKey>& key) : m_key(key) {}

    LPtrRef<RegistryKey::Value> ReadSetting(const char16_t* name, const char* signature, int line);
    unsigned int QueryNumber(const char16_t* name, const char* signature, int line);
    LUnicodeString QueryText(const char16_t* name, const char* signature, int line);
    void ChangeNumber(const char16_t* name, unsigned int number, const char* signature, int line);
    void ChangeText(const char16_t* name, const LUnicodeString& text, const char* signature, int line);

    LPtrRef<RegistryKey> m_key;
};

}  // namespace Log
}  // namespace System
}  // namespace LCommon
