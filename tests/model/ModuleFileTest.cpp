// Putting a carried file in place and taking it away, on the simulated
// machine: what is written, which times and attributes it ends with, and
// what happens to a file that is protected, in use or missing.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "ModuleTestSupport.h"
#include "drivermanagement/BaseFile.h"
#include "drivermanagement/BaseModule.h"
#include "system/File.h"
#include "system/Manager.h"

using namespace DriverManagement;
using namespace ModuleTest;
using LCommon::System::File;

namespace {

class ModuleFileTest : public ModuleFixture {};

const std::vector<unsigned char> kBody = {'n', 'e', 'w', ' ', 'b', 'o', 'd', 'y'};

void ExpectTimes(const winsim::FileNode& node, std::uint64_t time)
{
    EXPECT_EQ(node.creationTime, time);
    EXPECT_EQ(node.lastAccessTime, time);
    EXPECT_EQ(node.lastWriteTime, time);
}

TEST_F(ModuleFileTest, InstallsAMissingFileOnceWithTheCarriedTimes)
{
    LPtrRef<TestFileContainer> container = TestFileContainer::Create(kBody, kPayloadTime);
    LPtrRef<BaseFile> file(new BaseFile(kDriverPath, container));

    EXPECT_EQ(file->IsInstalled(), 0u);
    EXPECT_EQ(file->Install(1), InstallResult::Installed);
    EXPECT_EQ(Contents(kDriverPath), kBody);
    ExpectTimes(*Node(kDriverPath), kPayloadTime);
    EXPECT_EQ(Node(kDriverPath)->attributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    // For a plain file, present is up to date: the payload is not read again.
    EXPECT_EQ(file->Install(1), InstallResult::AlreadyUpToDate);
    EXPECT_EQ(container->bodyReads, 1u);
    EXPECT_EQ(container->timeReads, 1u);
    EXPECT_EQ(file->Update(0), UpdateResult::AlreadyUpToDate);
}

TEST_F(ModuleFileTest, OverwritesAReadOnlyHiddenSystemTargetAndGivesItTheCarriedTimes)
{
    ImageTraits old;
    old.fileVersion = PackVersion(7, 4);
    Put(kDriverPath, DriverImage(old), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    LPtrRef<TestModuleContainer> container = Carrying(ImageTraits());
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, container));

    EXPECT_EQ(module->Install(1), InstallResult::Updated);
    EXPECT_EQ(Contents(kDriverPath), container->body);
    ExpectTimes(*Node(kDriverPath), kPayloadTime);
    EXPECT_EQ(Node(kDriverPath)->attributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(module->Install(1), InstallResult::AlreadyUpToDate);
}

TEST_F(ModuleFileTest, APayloadThatCannotBeReadLeavesTheInstalledFileAsItWas)
{
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    Put(kDriverPath, old, FILE_ATTRIBUTE_READONLY);
    LPtrRef<TestModuleContainer> container = Carrying(ImageTraits());
    container->missing = true;
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, container));

    EXPECT_THROW(module->Install(1), BaseBinaryContainer::BinaryNotFoundException);
    EXPECT_EQ(Contents(kDriverPath), old);
    EXPECT_EQ(Node(kDriverPath)->attributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    ExpectTimes(*Node(kDriverPath), kOldTime);
}

// A container of the next release: 7.6.
LPtrRef<TestModuleContainer> Newer()
{
    ImageTraits traits;
    traits.fileVersion = PackVersion(7, 6);
    LPtrRef<TestModuleContainer> container = TestModuleContainer::Create(DriverImage(traits), 1);
    container->buildType = TestModuleContainer::BuildRelease;
    container->version = PackVersion(7, 6);
    container->machine = LCommon::System::Manager::MachineX64;
    container->osVersion = PackVersion(5, 2);
    return container;
}

// An image in use may be renamed: the new file takes its place at once and
// the old one goes at the next boot.
TEST_F(ModuleFileTest, AnImageInUseIsMovedAsideAndReplacedAtOnce)
{
    Put(kDriverPath, {'o', 'l', 'd'});
    machine.files.LockImage(kDriverPath);
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, Carrying(ImageTraits())));
    const std::u16string aside = std::u16string(kDriverPath) + u".old";

    EXPECT_EQ(module->Install(1), InstallResult::Updated);
    EXPECT_EQ(Contents(kDriverPath), DriverImage(ImageTraits()));
    EXPECT_EQ(Contents(aside), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_TRUE(machine.files.IsImageInUse(aside));
    ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
    EXPECT_EQ(machine.files.PendingOperations()[0].source, aside);
    EXPECT_TRUE(machine.files.PendingOperations()[0].target.empty());
    EXPECT_EQ(module->Install(1), InstallResult::AlreadyUpToDate);

    // The new file in use too, and the old one still: the next free name.
    machine.files.LockImage(kDriverPath);
    LPtrRef<BaseModule> newer(new BaseModule(kDriverPath, Newer()));
    EXPECT_EQ(newer->Install(1), InstallResult::Updated);
    EXPECT_TRUE(machine.files.Exists(aside + u"1"));

    machine.Reboot();
    EXPECT_FALSE(machine.files.Exists(aside));
    EXPECT_FALSE(machine.files.Exists(aside + u"1"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
    EXPECT_EQ(newer->Install(1), InstallResult::AlreadyUpToDate);
}

// Open elsewhere without delete sharing, the file cannot even be renamed:
// the new one waits beside it, and however often that is queued, the boot
// leaves exactly the new file.
TEST_F(ModuleFileTest, AFileThatCannotBeRenamedIsReplacedAtTheNextBoot)
{
    Put(kDriverPath, {'o', 'l', 'd'});
    ASSERT_TRUE(machine.files.OpenElsewhere(kDriverPath, GENERIC_READ, FILE_SHARE_READ));
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, Carrying(ImageTraits())));

    EXPECT_EQ(module->Install(1), InstallResult::UpdatedNeedReboot);
    EXPECT_EQ(module->Install(1), InstallResult::UpdatedNeedReboot);
    EXPECT_EQ(Contents(kDriverPath), (std::vector<unsigned char>{'o', 'l', 'd'}));
    machine.Reboot();
    EXPECT_EQ(Contents(kDriverPath), DriverImage(ImageTraits()));
    EXPECT_FALSE(machine.files.Exists(std::u16string(kDriverPath) + u".new"));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// A direct write later wins over a replacement still waiting: the waiting
// file is dropped, so the boot cannot put it back.
TEST_F(ModuleFileTest, AWriteCancelsAReplacementStillWaiting)
{
    Put(kDriverPath, {'o', 'l', 'd'});
    ASSERT_TRUE(machine.files.OpenElsewhere(kDriverPath, GENERIC_READ, FILE_SHARE_READ));
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, Carrying(ImageTraits())));
    ASSERT_EQ(module->Install(1), InstallResult::UpdatedNeedReboot);
    ASSERT_TRUE(machine.files.CloseElsewhere(kDriverPath));

    LPtrRef<BaseModule> newer(new BaseModule(kDriverPath, Newer()));
    EXPECT_EQ(newer->Install(1), InstallResult::Updated);
    const std::vector<unsigned char> written = Contents(kDriverPath);
    machine.Reboot();
    EXPECT_EQ(Contents(kDriverPath), written);
    EXPECT_EQ(newer->Install(1), InstallResult::AlreadyUpToDate);
}

// Queued twice by two runs, the replacement is listed once, and a direct
// write later takes the queued rename out of the list with its file.
TEST_F(ModuleFileTest, AReplacementQueuedByTwoRunsIsListedOnceAndCancelledWithItsFile)
{
    Put(kDriverPath, {'o', 'l', 'd'});
    ASSERT_TRUE(machine.files.OpenElsewhere(kDriverPath, GENERIC_READ, FILE_SHARE_READ));
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, Carrying(ImageTraits())));
    ASSERT_EQ(module->Install(1), InstallResult::UpdatedNeedReboot);
    ASSERT_EQ(module->Install(1), InstallResult::UpdatedNeedReboot);
    ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
    EXPECT_EQ(machine.files.PendingOperations()[0].target, kDriverPath);

    ASSERT_TRUE(machine.files.CloseElsewhere(kDriverPath));
    LPtrRef<BaseModule> newer(new BaseModule(kDriverPath, Newer()));
    EXPECT_EQ(newer->Install(1), InstallResult::Updated);
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

// A deletion of the file queued earlier (a removal that found it in use,
// the removal service's own run) would delete the file that an install
// writes or keeps before the restart: the install takes it back.
TEST_F(ModuleFileTest, AnInstallTakesBackADeletionQueuedForTheFile)
{
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "the file is current" : "the file is written");
        Put(kDriverPath, current ? DriverImage(ImageTraits()) : std::vector<unsigned char>{'o', 'l', 'd'});
        Put(u"C:\\other.txt", kBody);
        ASSERT_TRUE(MoveFileExW(u"C:\\other.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        ASSERT_TRUE(MoveFileExW(kDriverPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        // The same name in other letter case is the same file.
        std::u16string shouted(kDriverPath);
        for (char16_t& unit : shouted) {
            unit = (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
        }
        ASSERT_TRUE(MoveFileExW(shouted.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        LPtrRef<BaseModule> module(new BaseModule(kDriverPath, Carrying(ImageTraits())));

        EXPECT_EQ(module->Install(1), current ? InstallResult::AlreadyUpToDate : InstallResult::Updated);
        // Only the file's own deletions go; the other program's stays.
        ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
        EXPECT_EQ(machine.files.PendingOperations()[0].source, u"C:\\other.txt");
        machine.Reboot();
        EXPECT_EQ(Contents(kDriverPath), DriverImage(ImageTraits()));
        EXPECT_FALSE(machine.files.Exists(u"C:\\other.txt"));
    }
}

// Deleted now, the file needs no deletion at the boot: one queued earlier
// goes, and removals repeated while it is held queue it once.
TEST_F(ModuleFileTest, ARemovalLeavesNoStaleDeletionOfTheFile)
{
    Put(kDriverPath, kBody);
    ASSERT_TRUE(MoveFileExW(kDriverPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    LPtrRef<BaseFile> file(new BaseFile(kDriverPath, TestFileContainer::Create(kBody, 1)));
    EXPECT_EQ(file->Remove(1), RemoveResult::Removed);
    EXPECT_TRUE(machine.files.PendingOperations().empty());

    Put(kDriverPath, kBody);
    ASSERT_TRUE(machine.files.OpenElsewhere(kDriverPath, GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ(file->Remove(1), RemoveResult::RemovedNeedReboot);
    EXPECT_EQ(file->Remove(1), RemoveResult::RemovedNeedReboot);
    ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
    EXPECT_EQ(machine.files.PendingOperations()[0].source, kDriverPath);
}

// The list cannot be read: the install fails rather than leave a deletion
// that would take the file at the next boot.
TEST_F(ModuleFileTest, AnUnreadableListOfBootOperationsFailsTheInstall)
{
    Put(kDriverPath, DriverImage(ImageTraits()));
    ASSERT_TRUE(MoveFileExW(kDriverPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, Carrying(ImageTraits())));
    machine.faults.FailOnCall("RegQueryValueExW", 1, 1450);
    EXPECT_ANY_THROW(module->Install(1));
    EXPECT_EQ(machine.files.PendingOperations().size(), 1u);
}

TEST_F(ModuleFileTest, RemovesAReadOnlyFile)
{
    Put(kDriverPath, kBody, FILE_ATTRIBUTE_READONLY);
    LPtrRef<BaseFile> file(new BaseFile(kDriverPath, TestFileContainer::Create(kBody, 1)));

    EXPECT_EQ(file->Remove(1), RemoveResult::Removed);
    EXPECT_FALSE(machine.files.Exists(kDriverPath));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
    // Gone: nothing left to remove, and uninstalling reports the same.
    EXPECT_EQ(file->Remove(1), RemoveResult::NotInstalled);
    EXPECT_EQ(file->Uninstall(1), UninstallResult::NotInstalled);
    LPtrRef<BaseFile> nowhere(new BaseFile(u"C:\\Windows\\nowhere\\qmtest.sys", TestFileContainer::Create(kBody, 1)));
    EXPECT_EQ(nowhere->Remove(0), RemoveResult::NotInstalled);
}

TEST_F(ModuleFileTest, AnImageInUseIsDeletedAtTheNextBoot)
{
    Put(kDriverPath, kBody, FILE_ATTRIBUTE_READONLY);
    machine.files.LockImage(kDriverPath);
    LPtrRef<BaseFile> file(new BaseFile(kDriverPath, TestFileContainer::Create(kBody, 1)));
    const std::u16string aside = std::u16string(kDriverPath) + u".old";

    EXPECT_EQ(file->Remove(1), RemoveResult::RemovedNeedReboot);
    // Moved aside, so that an installation before the boot is not undone by it.
    EXPECT_FALSE(machine.files.Exists(kDriverPath));
    // The read-only bit is cleared first, so the boot can delete it.
    EXPECT_EQ(Node(aside)->attributes, 0u);
    ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
    EXPECT_EQ(machine.files.PendingOperations()[0].source, aside);
    EXPECT_TRUE(machine.files.PendingOperations()[0].target.empty());
    machine.Reboot();
    EXPECT_FALSE(machine.files.Exists(aside));
}

TEST_F(ModuleFileTest, AFileHeldOpenIsDeletedAtTheNextBoot)
{
    Put(kDriverPath, kBody);
    ASSERT_TRUE(machine.files.OpenElsewhere(kDriverPath, GENERIC_READ, FILE_SHARE_READ));
    LPtrRef<BaseFile> file(new BaseFile(kDriverPath, TestFileContainer::Create(kBody, 1)));

    EXPECT_EQ(file->Remove(1), RemoveResult::RemovedNeedReboot);
    ASSERT_EQ(machine.files.PendingOperations().size(), 1u);
    EXPECT_EQ(machine.files.PendingOperations()[0].source, kDriverPath);
    machine.Reboot();
    EXPECT_FALSE(machine.files.Exists(kDriverPath));
}

TEST_F(ModuleFileTest, AStandardUserCannotScheduleTheDeletion)
{
    Put(kDriverPath, kBody);
    machine.facts.isAdministrator = false;
    LPtrRef<BaseFile> file(new BaseFile(kDriverPath, TestFileContainer::Create(kBody, 1)));

    // Denied twice: deleting, then recording the deletion for the next boot.
    EXPECT_THROW(file->Remove(1), File::AccessDeniedException);
    EXPECT_TRUE(machine.files.Exists(kDriverPath));
    EXPECT_TRUE(machine.files.PendingOperations().empty());
}

}  // namespace
