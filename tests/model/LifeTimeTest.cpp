// The registry record of lifetime references: which holders are recorded
// how, when a record goes stale, and when the driver may go.
#include <gtest/gtest.h>

#include <windows.h>

#include "LifeTimeTestSupport.h"
#include "ModelTestSupport.h"
#include "drivermanagement/GenericLifeTime.h"
#include "system/File.h"
#include "system/RegistryKey.h"

using DriverManagement::BaseLifeTime;
using DriverManagement::GenericLifeTime;
using LCommon::System::RegistryKey;
using namespace LifeTimeTest;

namespace {

class LifeTimeRecordTest : public Fixture {
protected:
    LPtrRef<GenericLifeTime> Make(const char16_t* file, const char16_t* unique = u"AB",
                                  const char16_t* service = kService)
    {
        return LPtrRef<GenericLifeTime>(new GenericLifeTime(service, unique, file));
    }
};

TEST_F(LifeTimeRecordTest, FixedDiskHolderIsBoundToItsFileUntilTheFileGoes)
{
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);
    EXPECT_EQ(0u, life->IsAttached());
    EXPECT_EQ(0u, life->IsThereSomethingToDetach());

    life->Attach(1);
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime", u"Auto"));
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime\\AB", u"Mode"));
    EXPECT_EQ(StringText(kFixedHolder), Describe(u"LifeTime\\AB", u"File"));
    EXPECT_EQ("(none)", Describe(u"LifeTime\\AB", u"Time"));
    EXPECT_EQ(1u, life->IsAttached());
    EXPECT_EQ(1u, life->IsThereSomethingToDetach());
    EXPECT_EQ(0u, life->IsExpired());

    // Thirty days mean nothing to a file-bound holder.
    machine.clock.Advance(365 * kMillisecondsPerDay);
    EXPECT_EQ(0u, life->Purge());
    EXPECT_TRUE(HasKey(u"LifeTime\\AB"));

    ASSERT_TRUE(DeleteFileW(kFixedHolder));
    EXPECT_EQ(1u, life->Purge());
    EXPECT_FALSE(HasKey(u"LifeTime\\AB"));
    EXPECT_EQ(1u, life->IsExpired());
}

TEST_F(LifeTimeRecordTest, AttachOfAHolderRecordedWithTheSamePathWritesNothing)
{
    SetDword(u"LifeTime", u"Auto", 0);
    RecordFileHolder(u"AB", u"c:\\PROGRAM FILES\\quillmarsh\\HOST.EXE");
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);
    EXPECT_EQ(1u, life->IsAttached());

    // Any write would fail.
    for (const char* function : {"RegSetValueExW", "RegCreateKeyExW", "RegDeleteValueW"}) {
        machine.faults.FailFromCall(function, 1, ERROR_ACCESS_DENIED);
    }
    life->Attach(1);
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime", u"Auto"));
    machine.faults.Clear();

    // Another file, or a stray time stamp, is rewritten to this holder's form.
    RecordFileHolder(u"AB", u"C:\\Other\\host.exe");
    SetRaw(u"LifeTime\\AB", u"Time", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(0u, life->IsAttached());
    life->Attach(0);
    EXPECT_EQ(StringText(kFixedHolder), Describe(u"LifeTime\\AB", u"File"));
    EXPECT_EQ("(none)", Describe(u"LifeTime\\AB", u"Time"));
    EXPECT_EQ(1u, life->IsAttached());
}

TEST_F(LifeTimeRecordTest, AutoIsSetByAnAutomaticAttachAndOtherwiseOnlyCreated)
{
    LPtrRef<GenericLifeTime> first = Make(kFixedHolder, u"AB");
    LPtrRef<GenericLifeTime> second = Make(kFixedHolder, u"CD");
    first->Attach(1);
    second->Attach(0);
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime", u"Auto"));
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime\\CD", u"Mode"));

    // A first attach without the switch creates "Auto" = 0, and a holder
    // already attached is skipped whole, "Auto" included.
    RemoveKey(u"LifeTime");
    first->Attach(0);
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime", u"Auto"));
    first->Attach(1);
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime", u"Auto"));
}

TEST_F(LifeTimeRecordTest, MalformedAutoIsReplacedLikeAMissingOne)
{
    SetString(u"LifeTime", u"Auto", u"1");
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);
    RecordFileHolder(u"AB", kFixedHolder);
    EXPECT_EQ(0u, life->IsAttached());
    life->Attach(0);
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime", u"Auto"));
    EXPECT_EQ(1u, life->IsAttached());

    SetRaw(u"LifeTime", u"Auto", REG_DWORD, {1, 0});
    EXPECT_EQ(0u, life->IsAttached());
    EXPECT_EQ(0u, life->Purge());
}

TEST_F(LifeTimeRecordTest, UncHolderIsBoundToTimeForThirtyDays)
{
    LPtrRef<GenericLifeTime> life = Make(kUncHolder);
    const std::uint64_t attached = Now();
    life->Attach(1);
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime\\AB", u"Mode"));
    EXPECT_EQ(TimeText(attached), Describe(u"LifeTime\\AB", u"Time"));
    EXPECT_EQ("(none)", Describe(u"LifeTime\\AB", u"File"));
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime", u"Auto"));

    machine.clock.Advance(30 * kMillisecondsPerDay - 1);
    EXPECT_EQ(1u, life->IsAttached());
    EXPECT_EQ(0u, life->Purge());
    machine.clock.Advance(1);
    EXPECT_EQ(0u, life->IsAttached());
    // Expiry does not judge staleness: the old record still counts.
    EXPECT_EQ(0u, life->IsExpired());
    EXPECT_EQ(1u, life->Purge());
    EXPECT_FALSE(HasKey(u"LifeTime\\AB"));
    EXPECT_EQ(1u, life->IsExpired());
}

TEST_F(LifeTimeRecordTest, RemovableHolderGetsANewTimeStampOnEveryAttach)
{
    LPtrRef<GenericLifeTime> life = Make(kRemovableHolder);
    SetString(u"LifeTime\\AB", u"File", kRemovableHolder);
    life->Attach(1);
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime\\AB", u"Mode"));
    EXPECT_EQ("(none)", Describe(u"LifeTime\\AB", u"File"));

    machine.clock.Advance(20 * kMillisecondsPerDay);
    ASSERT_EQ(1u, life->IsAttached());
    life->Attach(0);
    EXPECT_EQ(TimeText(Now()), Describe(u"LifeTime\\AB", u"Time"));
    machine.clock.Advance(20 * kMillisecondsPerDay);
    EXPECT_EQ(1u, life->IsAttached());
}

TEST_F(LifeTimeRecordTest, TimeStampOfTheWrongSizeOrTypeHasExpired)
{
    // A clock whose top byte is zero: seven bytes of it, read as a number,
    // would be the present.
    machine.clock.SetSystemTime(0x00D0000000000000ull);
    SetDword(u"LifeTime", u"Auto", 1);
    LPtrRef<GenericLifeTime> life = Make(kUncHolder);
    const std::vector<unsigned char> now = LittleEndianBytes(Now(), 8);
    std::vector<unsigned char> longer = now;
    longer.push_back(0);
    const struct {
        DWORD type;
        std::vector<unsigned char> bytes;
    } malformed[] = {
        {REG_BINARY, {now.begin(), now.begin() + 7}},
        {REG_BINARY, longer},
        {REG_SZ, now},
    };
    for (const auto& time : malformed) {
        RecordTimeHolder(u"AB", Now());
        ASSERT_EQ(1u, life->IsAttached());
        SetRaw(u"LifeTime\\AB", u"Time", time.type, time.bytes);
        EXPECT_EQ(0u, life->IsAttached());
        EXPECT_EQ(1u, life->Purge());
        EXPECT_FALSE(HasKey(u"LifeTime\\AB"));
    }
}

TEST_F(LifeTimeRecordTest, SubstDriveHolderIsJudgedOnTheRealDrive)
{
    ASSERT_TRUE(DefineDosDeviceW(0, u"S:", u"C:\\Program Files\\Quillmarsh"));
    ASSERT_TRUE(DefineDosDeviceW(0, u"T:", u"E:\\Quillmarsh"));
    LPtrRef<GenericLifeTime> fixed = Make(u"S:\\host.exe", u"AB");
    LPtrRef<GenericLifeTime> removable = Make(u"T:\\host.exe", u"CD");
    fixed->Attach(0);
    removable->Attach(0);
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime\\AB", u"Mode"));
    EXPECT_EQ(StringText(kFixedHolder), Describe(u"LifeTime\\AB", u"File"));
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime\\CD", u"Mode"));

    // Where the drive's mapping is hidden, the path is kept as given.
    machine.faults.FailOnCall("QueryDosDeviceW", 1, ERROR_ACCESS_DENIED);
    LPtrRef<GenericLifeTime> hidden = Make(u"S:\\host.exe", u"EF");
    hidden->Attach(0);
    EXPECT_EQ(StringText(u"S:\\host.exe"), Describe(u"LifeTime\\EF", u"File"));

    // Other failures to read the mapping are not papered over.
    machine.faults.FailOnCall("QueryDosDeviceW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_THROW(Make(u"S:\\host.exe"), LCommon::System::File::Exception);
}

TEST_F(LifeTimeRecordTest, HolderKindWithoutGetVolumePathNameW)
{
    machine.facts.SetFunctionLacking("GetVolumePathNameW");
    StartLibrary();
    Make(kFixedHolder, u"AB")->Attach(0);
    Make(kRemovableHolder, u"CD")->Attach(0);
    EXPECT_EQ(DwordText(0), Describe(u"LifeTime\\AB", u"Mode"));
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime\\CD", u"Mode"));
}

TEST_F(LifeTimeRecordTest, StandardUserGetsTheRegistryDenial)
{
    SetDword(u"LifeTime", u"Auto", 1);
    RecordFileHolder(u"AB", kFixedHolder);
    RecordTimeHolder(u"CD", Now());
    machine.clock.Advance(kMillisecondsPerDay);
    machine.facts.isAdministrator = false;

    // What is recorded and cannot be renewed is taken as it is.
    Make(kFixedHolder, u"AB")->Attach(0);
    Make(kUncHolder, u"CD")->Attach(1);
    EXPECT_EQ(TimeText(Now() - kMillisecondsPerDay * 10000), Describe(u"LifeTime\\CD", u"Time"));

    try {
        Make(kFixedHolder, u"EF")->Attach(0);
        ADD_FAILURE() << "the record was written";
    } catch (const RegistryKey::AccessDeniedException& denied) {
        EXPECT_EQ(5u, denied.GetWindowsError());
    }
    machine.clock.Advance(30 * kMillisecondsPerDay);
    EXPECT_THROW(Make(kUncHolder, u"CD")->Attach(0), RegistryKey::AccessDeniedException);
    EXPECT_THROW(Make(kFixedHolder, u"AB")->Detach(), RegistryKey::AccessDeniedException);
    Make(kFixedHolder, u"GH")->Detach();
    EXPECT_TRUE(HasKey(u"LifeTime\\AB"));
    EXPECT_FALSE(HasKey(u"LifeTime\\EF"));
}

TEST_F(LifeTimeRecordTest, PurgeSweepsTheStaleRecordsOfEveryHolder)
{
    SetDword(u"LifeTime", u"Auto", 1);
    RecordFileHolder(u"live", kFixedHolder);
    RecordFileHolder(u"gone", u"C:\\Program Files\\Old\\host.exe");
    SetDword(u"LifeTime\\gone\\inner", u"Mode", 0);
    RecordTimeHolder(u"old", Now() - 31 * kMillisecondsPerDay * 10000);
    SetDword(u"LifeTime\\mode2", u"Mode", 2);
    SetString(u"LifeTime\\textmode", u"Mode", u"0");
    SetRaw(u"LifeTime\\shortmode", u"Mode", REG_DWORD, {0, 0});
    SetDword(u"LifeTime\\nofile", u"Mode", 0);
    RecordFileHolder(u"binfile", u"");
    SetRaw(u"LifeTime\\binfile", u"File", REG_BINARY, {0x43, 0});
    SetDword(u"LifeTime\\nomode", u"Other", 0);

    // Another holder's purge: this holder's own record is no different.
    EXPECT_EQ(0u, Make(kFixedHolder, u"ZZ")->Purge());
    EXPECT_EQ(std::vector<std::u16string>{u"live"}, Subkeys(u"LifeTime"));

    ASSERT_TRUE(DeleteFileW(kFixedHolder));
    RecordTimeHolder(u"fresh", Now());
    EXPECT_EQ(0u, Make(kFixedHolder)->Purge());
    EXPECT_EQ(std::vector<std::u16string>{u"fresh"}, Subkeys(u"LifeTime"));
}

TEST_F(LifeTimeRecordTest, PurgeLetsTheDriverGoOnlyWhenInstalledByThisMechanism)
{
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);
    EXPECT_EQ(0u, life->Purge());  // no record at all

    const struct {
        const char* auto_;
        unsigned int expected;
    } cases[] = {{"1", 1}, {"0", 0}, {"none", 0}, {"text", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.auto_);
        RecordFileHolder(u"gone", u"C:\\missing.exe");
        const std::string kind = c.auto_;
        if (kind == "none") {
            RemoveValue(u"LifeTime", u"Auto");
        } else if (kind == "text") {
            SetString(u"LifeTime", u"Auto", u"1");
        } else {
            SetDword(u"LifeTime", u"Auto", kind == "1" ? 1 : 0);
        }
        EXPECT_EQ(c.expected, life->Purge());
        EXPECT_TRUE(Subkeys(u"LifeTime").empty());
    }
}

TEST_F(LifeTimeRecordTest, HolderFileThatCannotBeCheckedIsLiveOnlyWhenAccessIsDenied)
{
    SetDword(u"LifeTime", u"Auto", 1);
    RecordFileHolder(u"AB", kFixedHolder);
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);

    machine.faults.FailOnCall("FindFirstFileW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(0u, life->Purge());
    EXPECT_TRUE(HasKey(u"LifeTime\\AB"));

    machine.faults.FailOnCall("FindFirstFileW", 1, ERROR_NOT_READY);
    EXPECT_EQ(1u, life->Purge());
    EXPECT_FALSE(HasKey(u"LifeTime\\AB"));
}

TEST_F(LifeTimeRecordTest, IsExpiredLooksAtAutoAndTheNumberOfRecordsOnly)
{
    EXPECT_EQ(1u, Make(kFixedHolder, u"AB", u"nosuch")->IsExpired());
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);
    EXPECT_EQ(0u, life->IsExpired());

    SetDword(u"LifeTime", u"Auto", 1);
    EXPECT_EQ(1u, life->IsExpired());
    RecordFileHolder(u"gone", u"C:\\missing.exe");
    EXPECT_EQ(0u, life->IsExpired());
    life->Purge();
    EXPECT_EQ(1u, life->IsExpired());

    SetDword(u"LifeTime", u"Auto", 0);
    EXPECT_EQ(0u, life->IsExpired());
    SetString(u"LifeTime", u"Auto", u"1");
    EXPECT_EQ(0u, life->IsExpired());
}

TEST_F(LifeTimeRecordTest, DriverWithoutServiceKey)
{
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder, u"AB", u"nosuch");
    EXPECT_THROW(life->IsAttached(), BaseLifeTime::ObjectNotFoundException);
    EXPECT_THROW(life->Attach(1), BaseLifeTime::ObjectNotFoundException);
    EXPECT_THROW(life->Purge(), DriverManagement::BaseException);
    EXPECT_NO_THROW(life->Detach());
    EXPECT_EQ(0u, life->IsThereSomethingToDetach());
    EXPECT_FALSE(machine.registry.FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\nosuch"));
}

TEST_F(LifeTimeRecordTest, DetachRemovesThisHoldersRecordOnly)
{
    LPtrRef<GenericLifeTime> life = Make(kFixedHolder);
    life->Detach();  // nothing recorded yet
    EXPECT_FALSE(HasKey(u"LifeTime"));

    SetDword(u"LifeTime", u"Auto", 1);
    life->Detach();  // no holder key
    RecordFileHolder(u"AB", kFixedHolder);
    SetDword(u"LifeTime\\AB\\inner\\deeper", u"Mode", 0);
    RecordFileHolder(u"CD", kFixedHolder);
    life->Detach();
    EXPECT_EQ(std::vector<std::u16string>{u"CD"}, Subkeys(u"LifeTime"));
    EXPECT_EQ(0u, life->IsThereSomethingToDetach());
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime", u"Auto"));
}

TEST_F(LifeTimeRecordTest, EmptyIdentityFailsItsChecks)
{
    using ModelTest::AssertionMessage;
    LPtrRef<GenericLifeTime> noUnique = Make(kFixedHolder, u"");
    const std::string unique = "Assertion failed, m_unique.Length() != 0";
    EXPECT_EQ(unique, AssertionMessage([&] { noUnique->IsAttached(); }));
    EXPECT_EQ(unique, AssertionMessage([&] { noUnique->IsThereSomethingToDetach(); }));
    EXPECT_EQ(unique, AssertionMessage([&] { noUnique->Attach(1); }));
    EXPECT_EQ(unique, AssertionMessage([&] { noUnique->Detach(); }));
    EXPECT_EQ(unique, AssertionMessage([&] { noUnique->Purge(); }));
    EXPECT_EQ(unique, AssertionMessage([&] { noUnique->IsExpired(); }));

    // The file path matters only where the holder's kind is needed.
    LPtrRef<GenericLifeTime> noFile = Make(u"");
    const std::string file = "Assertion failed, m_filePathName.Length() != 0";
    EXPECT_EQ(file, AssertionMessage([&] { noFile->IsAttached(); }));
    EXPECT_EQ(file, AssertionMessage([&] { noFile->Attach(0); }));
    EXPECT_EQ(0u, noFile->Purge());
    EXPECT_EQ(0u, noFile->IsExpired());
    noFile->Detach();
    EXPECT_FALSE(HasKey(u"LifeTime"));

    EXPECT_EQ("Assertion failed, serviceName.Length() != 0", AssertionMessage([&] { Make(kFixedHolder, u"AB", u""); }));
}

}  // namespace
