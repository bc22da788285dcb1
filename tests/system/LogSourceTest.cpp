// Log::Source on a simulated machine: creation and its settings, the
// not-found family with the registry exception as its cause, malformed and
// missing settings, changes, deletion and a standard user's denials.
#include <windows.h>

#include <string>
#include <vector>

#include "support/AppTest.h"
#include "system/FileErrorCode.h"
#include "system/LogSource.h"
#include "system/RaisedException.h"

namespace {

using LCommon::System::RegistryKey;
using LCommon::System::Log::Source;

const char16_t kApplication[] = u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Eventlog\\Application";

LPtrRef<Source> Open(const char16_t* log, const char16_t* source)
{
    return LPtrRef<Source>(new Source(log, source));
}

class LogSourceTest : public TestSupport::AppTest {
protected:
    std::shared_ptr<winsim::Registry::Key> SourceKey(const std::u16string& source)
    {
        return machine.registry.FindKey(std::u16string(kApplication) + u"\\" + source);
    }

    LPtrRef<Source> CreateQuillmarsh(unsigned int categories, unsigned int types, const char16_t* eventFile)
    {
        return Source::Create(u"Application", u"Quillmarsh", categories, types, u"", eventFile, u"");
    }
};

TEST_F(LogSourceTest, CreateWritesTheSettingsAndRemovesTheEmptyOnes)
{
    LPtrRef<Source> source =
        Source::Create(u"Application", u"Quillmarsh", 3, 7, u"%SystemRoot%\\cat.dll", u"%SystemRoot%\\qm.sys",
                       u"C:\\param.dll");
    auto key = SourceKey(u"Quillmarsh");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->FindValue(u"CategoryCount")->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(key->FindValue(u"EventMessageFile")->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(source->QueryCategoryCount(), 3u);
    EXPECT_EQ(source->QueryTypesSupported(), 7u);
    // Returned as stored, references unexpanded.
    EXPECT_TRUE(source->QueryEventMessageFile() == u"%SystemRoot%\\qm.sys");
    EXPECT_TRUE(source->QueryCategoryMessageFile() == u"%SystemRoot%\\cat.dll");
    EXPECT_TRUE(source->QueryParameterMessageFile() == u"C:\\param.dll");

    // Again with zeros and empty texts: the old values go, others change.
    source = CreateQuillmarsh(0, 4, u"C:\\other.sys");
    EXPECT_EQ(key->FindValue(u"CategoryCount"), nullptr);
    EXPECT_EQ(key->FindValue(u"CategoryMessageFile"), nullptr);
    EXPECT_EQ(key->FindValue(u"ParameterMessageFile"), nullptr);
    EXPECT_EQ(source->QueryTypesSupported(), 4u);
    EXPECT_TRUE(source->QueryEventMessageFile() == u"C:\\other.sys");

    // A log that does not exist yet is created with the source.
    Source::Create(u"Quillmarsh Log", u"Driver", 0, 0, u"", u"", u"");
    EXPECT_TRUE(RegistryKey::GetLocalMachine()->IsKeyExist(
        u"System\\CurrentControlSet\\Services\\Eventlog\\Quillmarsh Log\\Driver"));
}

TEST_F(LogSourceTest, MissingKeysRaiseTheNotFoundFamilyWithTheRegistryExceptionAsCause)
{
    CreateQuillmarsh(0, 7, u"qm.sys");
    unsigned int code = 0;
    std::string cause;
    EXPECT_EQ(RaisedClass([] { Open(u"Application", u"Nobody"); }, &code, &cause),
              ClassName(typeid(Source::SourceNotFoundException)));
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(cause, ClassName(typeid(RegistryKey::KeyNotFoundException)));
    // Caught as a missing log and as any not-found.
    EXPECT_EQ(ErrorCodeOf<Source::LogNotFoundException>([] { Open(u"Application", u"Nobody"); }), 2u);
    EXPECT_EQ(ErrorCodeOf<Source::NotFoundException>([] { Open(u"Application", u"Nobody"); }), 2u);
    EXPECT_EQ(RaisedClass([] { Open(u"NoLog", u"Quillmarsh"); }, &code, &cause),
              ClassName(typeid(Source::LogNotFoundException)));
    EXPECT_EQ(RaisedClass([] { Source::Delete(u"NoLog", u"Quillmarsh"); }, &code, &cause),
              ClassName(typeid(Source::LogNotFoundException)));
    EXPECT_EQ(RaisedClass([] { Source::Delete(u"Application", u"Nobody"); }, &code, &cause),
              ClassName(typeid(Source::SourceNotFoundException)));
    EXPECT_EQ(cause, ClassName(typeid(RegistryKey::KeyNotFoundException)));

    // Empty names and paths name no single source and reach no other key.
    EXPECT_EQ(RaisedClass([] { Source::Delete(u"Application", u""); }, &code, &cause),
              ClassName(typeid(Source::SourceNotFoundException)));
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(RaisedClass([] { Open(u"", u"Application"); }, &code, &cause),
              ClassName(typeid(Source::LogNotFoundException)));
    EXPECT_EQ(RaisedClass([] { Source::Delete(u"Application", u"Quillmarsh\\Sub"); }, &code, &cause),
              ClassName(typeid(Source::SourceNotFoundException)));
    EXPECT_EQ(RaisedClass([] { Source::Create(u"Application", u"", 0, 0, u"", u"", u""); }, &code, &cause),
              ClassName(typeid(Source::Exception)));
    EXPECT_EQ(code, static_cast<unsigned int>(ERROR_INVALID_NAME));
    EXPECT_NE(SourceKey(u"Quillmarsh"), nullptr);

    // Without the event-log root nothing is found and nothing is created.
    machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services")->RemoveSubkey(u"EventLog");
    EXPECT_EQ(RaisedClass([] { Open(u"Application", u"Quillmarsh"); }, &code, &cause),
              ClassName(typeid(Source::LoggerNotFoundException)));
    EXPECT_EQ(RaisedClass([&] { CreateQuillmarsh(0, 7, u"qm.sys"); }, &code, &cause),
              ClassName(typeid(Source::LoggerNotFoundException)));
    EXPECT_EQ(RaisedClass([] { Source::Delete(u"Application", u"Quillmarsh"); }, &code, &cause),
              ClassName(typeid(Source::LoggerNotFoundException)));
}

TEST_F(LogSourceTest, MissingAndMalformedSettings)
{
    LPtrRef<Source> source = CreateQuillmarsh(0, 0, u"");
    unsigned int code = 0;
    std::string cause;
    EXPECT_EQ(RaisedClass([&] { source->QueryCategoryCount(); }, &code, &cause),
              ClassName(typeid(Source::ConfigNotSetException)));
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(cause, ClassName(typeid(RegistryKey::ValueNotFoundException)));
    EXPECT_EQ(RaisedClass([&] { source->QueryEventMessageFile(); }, &code, &cause),
              ClassName(typeid(Source::ConfigNotSetException)));

    auto key = SourceKey(u"Quillmarsh");
    LPtrRef<RegistryKey> writable = RegistryKey::GetLocalMachine()->Open(
        u"System\\CurrentControlSet\\Services\\Eventlog\\Application\\Quillmarsh", RegistryKey::AccessAll);
    writable->SetStringValue(u"CategoryCount", u"3");
    EXPECT_EQ(RaisedClass([&] { source->QueryCategoryCount(); }, &code, &cause),
              ClassName(typeid(Source::InvalidConfigException)));
    EXPECT_EQ(code, 1629u);
    // A number too short to be one is as malformed.
    key->SetValue(u"TypesSupported", REG_DWORD, {7, 0});
    EXPECT_EQ(RaisedClass([&] { source->QueryTypesSupported(); }, &code, &cause),
              ClassName(typeid(Source::InvalidConfigException)));
    EXPECT_EQ(code, 1629u);
    // A message file must be expandable text.
    writable->SetStringValue(u"EventMessageFile", u"C:\\qm.sys");
    EXPECT_EQ(RaisedClass([&] { source->QueryEventMessageFile(); }, &code, &cause),
              ClassName(typeid(Source::InvalidConfigException)));
}

TEST_F(LogSourceTest, ChangesStoreOrRemoveAndDeleteTakesTheWholeSource)
{
    LPtrRef<Source> source = CreateQuillmarsh(0, 0, u"");
    source->ChangeCategoryCount(5);
    source->ChangeTypesSupported(3);
    source->ChangeEventMessageFile(u"%SystemRoot%\\qm.sys");
    source->ChangeParameterMessageFile(u"p.dll");
    EXPECT_EQ(source->QueryCategoryCount(), 5u);
    EXPECT_EQ(source->QueryTypesSupported(), 3u);
    EXPECT_TRUE(source->QueryEventMessageFile() == u"%SystemRoot%\\qm.sys");
    source->ChangeCategoryCount(0);
    source->ChangeParameterMessageFile(u"");
    // Removing what is not there is no error.
    source->ChangeCategoryMessageFile(u"");
    source->ChangeCategoryCount(0);
    auto key = SourceKey(u"Quillmarsh");
    EXPECT_EQ(key->FindValue(u"CategoryCount"), nullptr);
    EXPECT_EQ(key->FindValue(u"ParameterMessageFile"), nullptr);

    key->AddSubkey(u"Sub")->AddSubkey(u"Deeper");
    Source::Delete(u"Application", u"Quillmarsh");
    EXPECT_EQ(SourceKey(u"Quillmarsh"), nullptr);
    EXPECT_NE(machine.registry.FindKey(kApplication), nullptr);
}

TEST_F(LogSourceTest, AStandardUserReadsButChangesNothing)
{
    LPtrRef<Source> created = CreateQuillmarsh(0, 7, u"qm.sys");
    StopLibrary();
    machine.facts.isAdministrator = false;
    StartLibrary();
    LPtrRef<Source> source = Open(u"Application", u"Quillmarsh");
    EXPECT_EQ(source->QueryTypesSupported(), 7u);
    unsigned int code = 0;
    std::string cause;
    EXPECT_EQ(RaisedClass([&] { source->ChangeTypesSupported(1); }, &code, &cause),
              ClassName(typeid(Source::AccessDeniedException)));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(cause, ClassName(typeid(RegistryKey::AccessDeniedException)));
    EXPECT_EQ(RaisedClass([&] { CreateQuillmarsh(0, 7, u"qm.sys"); }, &code, &cause),
              ClassName(typeid(Source::AccessDeniedException)));
    EXPECT_EQ(RaisedClass([] { Source::Delete(u"Application", u"Quillmarsh"); }, &code, &cause),
              ClassName(typeid(Source::AccessDeniedException)));
    EXPECT_EQ(source->QueryTypesSupported(), 7u);
}

}  // namespace
