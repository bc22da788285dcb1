#include "drivermanagement/BaseLogSource.h"

#include "system/LogSource.h"

namespace DriverManagement {

using LCommon::System::Log::Source;

namespace {

// Error, warning and information.
const unsigned int kAllEventTypes = 7;

// A setting the source has must equal the wanted one; a wanted zero means
// "not set", so any registered value is then a mismatch.
template <class Value, class Query>
bool Matches(const Value& wanted, bool wantedIsUnset, Query query)
{
    try {
        const Value registered = query();
        return !wantedIsUnset && registered == wanted;
    } catch (const Source::ConfigNotSetException&) {
        return wantedIsUnset;
    }
}

}  // namespace

BaseLogSource::BaseLogSource(LUnicodeString logName, LUnicodeString sourceName, unsigned int categoryCount,
                             unsigned int typesSupported, LUnicodeString categoryMessageFile,
                             LUnicodeString eventMessageFile, LUnicodeString parameterMessageFile)
    : m_logName(logName),
      m_sourceName(sourceName),
      m_categoryCount(categoryCount),
      m_typesSupported(typesSupported),
      m_categoryMessageFile(categoryMessageFile),
      m_eventMessageFile(eventMessageFile),
      m_parameterMessageFile(parameterMessageFile)
{
}

BaseLogSource::BaseLogSource(LUnicodeString logName, LUnicodeString sourceName, LUnicodeString eventMessageFile)
    : BaseLogSource(logName, sourceName, 0, kAllEventTypes, LUnicodeString(), eventMessageFile, LUnicodeString())
{
}

BaseLogSource::~BaseLogSource() = default;

unsigned int BaseLogSource::IsInstalled()
{
    try {
        LPtrRef<Source> source(new Source(m_logName, m_sourceName));
        return 1;
    } catch (const Source::LogNotFoundException&) {
        return 0;
    }
}

unsigned int BaseLogSource::IsInstalledUpToDate()
{
    try {
        return AreSettingsCurrent();
    } catch (const Source::AccessDeniedException&) {
        // What cannot be read is left alone.
        return 1;
    } catch (const Source::InvalidConfigException&) {
        return 0;
    }
}

unsigned int BaseLogSource::AreSettingsCurrent()
{
    LPtrRef<Source> source;
    try {
        source = LPtrRef<Source>(new Source(m_logName, m_sourceName));
    } catch (const Source::LogNotFoundException&) {
        return 0;
    }
    // Texts compare exactly, case included: a respelt path is written again.
    const bool current =
        Matches(m_categoryCount, m_categoryCount == 0, [&] { return source->QueryCategoryCount(); }) &&
        Matches(m_typesSupported, m_typesSupported == 0, [&] { return source->QueryTypesSupported(); }) &&
        Matches(m_categoryMessageFile, m_categoryMessageFile.Length() == 0,
                [&] { return source->QueryCategoryMessageFile(); }) &&
        Matches(m_eventMessageFile, m_eventMessageFile.Length() == 0,
                [&] { return source->QueryEventMessageFile(); }) &&
        Matches(m_parameterMessageFile, m_parameterMessageFile.Length() == 0,
                [&] { return source->QueryParameterMessageFile(); });
    return current ? 1 : 0;
}

InstallResult BaseLogSource::Install(unsigned int)
{
    if (IsInstalledUpToDate() != 0) {
        return InstallResult::AlreadyUpToDate;
    }
    if (IsInstalled() != 0) {
        // Every setting is written, also those that match, so the source
        // ends exactly as wanted.
        LPtrRef<Source> source(new Source(m_logName, m_sourceName));
        source->ChangeCategoryCount(m_categoryCount);
        source->ChangeTypesSupported(m_typesSupported);
        source->ChangeCategoryMessageFile(m_categoryMessageFile);
        source->ChangeEventMessageFile(m_eventMessageFile);
        source->ChangeParameterMessageFile(m_parameterMessageFile);
        return InstallResult::Updated;
    }
    Source::Create(m_logName, m_sourceName, m_categoryCount, m_typesSupported, m_categoryMessageFile,
                   m_eventMessageFile, m_parameterMessageFile);
    return InstallResult::Installed;
}

RemoveResult BaseLogSource::Remove(unsigned int)
{
    try {
        Source::Delete(m_logName, m_sourceName);
        return RemoveResult::Removed;
    } catch (const Source::LogNotFoundException&) {
        return RemoveResult::NotInstalled;
    }
}

}  // namespace DriverManagement
