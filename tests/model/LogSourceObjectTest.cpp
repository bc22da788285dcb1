// BaseLogSource on a simulated machine: when a registered source counts as
// current, what Install writes, and removal.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "drivermanagement/BaseLogSource.h"
#include "support/AppTest.h"
#include "system/LogSource.h"

using namespace DriverManagement;
using LCommon::System::Log::Source;

namespace {

const char16_t kSourceKey[] = u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Eventlog\\System\\QmEnv";
const char16_t kEventFile[] = u"%SystemRoot%\\System32\\drivers\\qmenv.sys";

class LogSourceObjectTest : public TestSupport::AppTest {
protected:
    // The environment driver's source: events only, supporting types 7.
    static LPtrRef<BaseLogSource> Wanted(unsigned int types = 7, const char16_t* eventFile = kEventFile,
                                         unsigned int categories = 0, const char16_t* categoryFile = u"")
    {
        return LPtrRef<BaseLogSource>(
            new BaseLogSource(u"System", u"QmEnv", categories, types, categoryFile, eventFile, u""));
    }

    static void Register(unsigned int categories, unsigned int types, const char16_t* categoryFile,
                         const char16_t* eventFile, const char16_t* parameterFile)
    {
        Source::Create(u"System", u"QmEnv", categories, types, categoryFile, eventFile, parameterFile);
    }

    std::shared_ptr<winsim::Registry::Key> Key() const { return machine.registry.FindKey(kSourceKey); }

    // The registered text, or "(none)".
    std::u16string Text(const char16_t* name) const
    {
        const winsim::Registry::Value* value = Key()->FindValue(name);
        if (!value) {
            return u"(none)";
        }
        std::u16string text(reinterpret_cast<const char16_t*>(value->data.data()), value->data.size() / 2);
        return text.substr(0, text.find(u'\0'));
    }

    unsigned int Writes() const { return machine.faults.CallCount("RegSetValueExW"); }
};

}  // namespace

TEST_F(LogSourceObjectTest, FreshInstallCreatesTheSourceThenItIsCurrent)
{
    LPtrRef<BaseLogSource> source = Wanted();
    EXPECT_EQ(0u, source->IsInstalled());
    EXPECT_EQ(0u, source->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::Installed, source->Install(1));
    ASSERT_NE(nullptr, Key());
    EXPECT_EQ(kEventFile, Text(u"EventMessageFile"));
    EXPECT_EQ(1u, source->IsInstalled());
    EXPECT_EQ(1u, source->IsInstalledUpToDate());

    const unsigned int writes = Writes();
    EXPECT_EQ(InstallResult::AlreadyUpToDate, source->Install(1));
    EXPECT_EQ(writes, Writes());
    // No active state: Update is Install, Uninstall is Remove.
    EXPECT_EQ(UpdateResult::AlreadyUpToDate, source->Update(1));
    EXPECT_EQ(ActivateResult::AlreadyActive, source->Activate());
}

TEST_F(LogSourceObjectTest, EverySettingMustMatchExactly)
{
    Register(0, 7, u"", kEventFile, u"");
    EXPECT_EQ(1u, Wanted()->IsInstalledUpToDate());

    // Texts compare with their case.
    EXPECT_EQ(0u, Wanted(7, u"%SYSTEMROOT%\\System32\\drivers\\qmenv.sys")->IsInstalledUpToDate());
    EXPECT_EQ(0u, Wanted(3)->IsInstalledUpToDate());
    // A wanted 0 or empty text means "not set": a registered value is a mismatch.
    EXPECT_EQ(0u, Wanted(0)->IsInstalledUpToDate());
    EXPECT_EQ(0u, Wanted(7, u"")->IsInstalledUpToDate());
    // A wanted setting the source lacks is a mismatch.
    EXPECT_EQ(0u, Wanted(7, kEventFile, 2)->IsInstalledUpToDate());
    EXPECT_EQ(0u, Wanted(7, kEventFile, 0, u"cat.dll")->IsInstalledUpToDate());

    // Against an absent value, a wanted 0 matches.
    Register(0, 0, u"", kEventFile, u"");
    EXPECT_EQ(1u, Wanted(0)->IsInstalledUpToDate());
    EXPECT_EQ(0u, Wanted(7)->IsInstalledUpToDate());
}

TEST_F(LogSourceObjectTest, AnOutdatedSourceIsRewrittenWithAllFiveSettings)
{
    Register(0, 7, u"", u"%SystemRoot%\\system32\\drivers\\QMENV.SYS", u"p.dll");
    LPtrRef<BaseLogSource> source = Wanted(7, kEventFile, 4, u"cat.dll");
    EXPECT_EQ(1u, source->IsInstalled());

    // Written in order: category count, types, then the three files; a
    // failure at the third write shows the first two done and no later one.
    machine.faults.FailOnCall("RegSetValueExW", 3, ERROR_ACCESS_DENIED);
    EXPECT_THROW(source->Install(1), Source::AccessDeniedException);
    EXPECT_EQ(4u, Key()->FindValue(u"CategoryCount")->data[0]);
    EXPECT_EQ(u"(none)", Text(u"CategoryMessageFile"));
    EXPECT_EQ(u"%SystemRoot%\\system32\\drivers\\QMENV.SYS", Text(u"EventMessageFile"));

    // Every setting is written, also the one that already matched.
    const unsigned int writes = Writes();
    EXPECT_EQ(InstallResult::Updated, source->Install(1));
    EXPECT_EQ(writes + 4, Writes());
    EXPECT_EQ(kEventFile, Text(u"EventMessageFile"));
    EXPECT_EQ(u"cat.dll", Text(u"CategoryMessageFile"));
    // A wanted empty file removes the registered one.
    EXPECT_EQ(u"(none)", Text(u"ParameterMessageFile"));
    EXPECT_EQ(1u, source->IsInstalledUpToDate());
}

TEST_F(LogSourceObjectTest, UnreadableSettingsCountAsCurrentMalformedOnesDoNot)
{
    Register(0, 3, u"", u"old.sys", u"");
    machine.faults.FailFromCall("RegQueryValueExW", 1, ERROR_ACCESS_DENIED);
    const unsigned int writes = Writes();
    EXPECT_EQ(1u, Wanted()->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::AlreadyUpToDate, Wanted()->Install(1));
    EXPECT_EQ(writes, Writes());
    EXPECT_EQ(u"old.sys", Text(u"EventMessageFile"));
    machine.faults.Clear();

    // TypesSupported as text is malformed: not current, and rewritten.
    Register(0, 7, u"", kEventFile, u"");
    LPtrRef<LCommon::System::RegistryKey> key = LCommon::System::RegistryKey::GetLocalMachine()->Open(
        u"System\\CurrentControlSet\\Services\\Eventlog\\System\\QmEnv", LCommon::System::RegistryKey::AccessAll);
    key->SetStringValue(u"TypesSupported", u"7");
    EXPECT_EQ(0u, Wanted()->IsInstalledUpToDate());
    EXPECT_EQ(InstallResult::Updated, Wanted()->Install(1));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), Key()->FindValue(u"TypesSupported")->type);
    EXPECT_EQ(1u, Wanted()->IsInstalledUpToDate());
}

TEST_F(LogSourceObjectTest, RemoveTakesTheSourceAndReportsWhatWasMissing)
{
    LPtrRef<BaseLogSource> source = Wanted();
    EXPECT_EQ(RemoveResult::NotInstalled, source->Remove(1));
    LPtrRef<BaseLogSource> otherLog(new BaseLogSource(u"Quillmarsh Log", u"QmEnv", 0, 7, u"", kEventFile, u""));
    EXPECT_EQ(RemoveResult::NotInstalled, otherLog->Remove(1));
    EXPECT_EQ(0u, otherLog->IsInstalled());

    source->Install(1);
    EXPECT_EQ(UninstallResult::Removed, source->Uninstall(1));
    EXPECT_EQ(nullptr, Key());
    EXPECT_EQ(PurgeResult::NotInstalled, source->Purge(1));
}
