// Whether an installed module is current by its version resource: the
// build it was made as, then its file version against the lowest wanted.
#include <gtest/gtest.h>

#include <windows.h>

#include "ModelTestSupport.h"
#include "ModuleTestSupport.h"
#include "drivermanagement/BaseModule.h"

using namespace DriverManagement;
using namespace ModuleTest;

namespace {

class ModuleVersionTest : public ModuleFixture {};

struct VersionCase {
    const char* what;
    std::uint64_t installedVersion;
    std::uint32_t installedFlags;
    unsigned int wantedBuild;
    std::uint64_t wantedVersion;
    bool current;
};

const std::uint64_t kAny = BaseModuleContainer::AnyVersion;

// What the container carries: an image that meets its own rules.
ImageTraits Meeting(unsigned int build, std::uint64_t version)
{
    ImageTraits traits;
    traits.fileVersion = version == kAny ? 0 : version;
    traits.fileFlags = build == BaseModuleContainer::BuildDebug     ? VS_FF_DEBUG
                     : build == BaseModuleContainer::BuildPrivate ? VS_FF_PRIVATEBUILD
                     : build == BaseModuleContainer::BuildSpecial ? VS_FF_SPECIALBUILD
                                                                  : 0;
    return traits;
}

const VersionCase kCases[] = {
    {"identical", PackVersion(7, 5), 0, BaseModuleContainer::BuildRelease, PackVersion(7, 5), true},
    {"newer", PackVersion(7, 6), 0, BaseModuleContainer::BuildRelease, PackVersion(7, 5), true},
    {"newer by the revision only", PackVersion(7, 5, 0, 1), 0, BaseModuleContainer::BuildRelease,
     PackVersion(7, 5), true},
    // The least significant half must not outweigh the most significant one.
    {"older", PackVersion(7, 4, 0xFFFF, 0xFFFF), 0, BaseModuleContainer::BuildRelease, PackVersion(7, 5), false},
    {"older in the low half", PackVersion(7, 5, 1, 0), 0, BaseModuleContainer::BuildRelease,
     PackVersion(7, 5, 2, 0), false},
    {"a newer debug build where release is wanted", PackVersion(8, 0), VS_FF_DEBUG,
     BaseModuleContainer::BuildRelease, PackVersion(7, 5), false},
    {"a debug build where any build is wanted", PackVersion(7, 5), VS_FF_DEBUG, BaseModuleContainer::BuildAny,
     PackVersion(7, 5), true},
    {"a private build where private is wanted", PackVersion(7, 5), VS_FF_PRIVATEBUILD,
     BaseModuleContainer::BuildPrivate, PackVersion(7, 5), true},
    {"a special build where special is wanted", PackVersion(7, 5), VS_FF_SPECIALBUILD | VS_FF_PRERELEASE,
     BaseModuleContainer::BuildSpecial, PackVersion(7, 5), true},
    // The first flag in the order debug, private, special decides the build.
    {"debug and private flags where private is wanted", PackVersion(7, 5), VS_FF_DEBUG | VS_FF_PRIVATEBUILD,
     BaseModuleContainer::BuildPrivate, PackVersion(7, 5), false},
    {"private and special flags where special is wanted", PackVersion(7, 5),
     VS_FF_PRIVATEBUILD | VS_FF_SPECIALBUILD, BaseModuleContainer::BuildSpecial, PackVersion(7, 5), false},
    {"a prerelease counts as release", PackVersion(7, 5), VS_FF_PRERELEASE | VS_FF_PATCHED,
     BaseModuleContainer::BuildRelease, PackVersion(7, 5), true},
    {"version 0.0 where any version is wanted", 0, 0, BaseModuleContainer::BuildRelease, kAny, true},
    {"the highest version short of any", 0xFFFFFFFFFFFFFFFEull, 0, BaseModuleContainer::BuildRelease,
     0xFFFFFFFFFFFFFFFEull, true},
};

TEST_F(ModuleVersionTest, InstallReplacesOnlyWhatIsOlderOrOfAnotherBuild)
{
    for (const VersionCase& row : kCases) {
        SCOPED_TRACE(row.what);
        ImageTraits installed;
        installed.fileVersion = row.installedVersion;
        installed.fileFlags = row.installedFlags;
        LPtrRef<TestModuleContainer> container = Carrying(Meeting(row.wantedBuild, row.wantedVersion));
        container->buildType = row.wantedBuild;
        container->version = row.wantedVersion;
        ExpectInstallOver<BaseModule>(installed, container, row.current);
    }
}

TEST_F(ModuleVersionTest, AFileWithoutAVersionResourceIsAlwaysRewritten)
{
    ImageTraits bare;
    bare.versionResource = false;
    LPtrRef<TestModuleContainer> container = Carrying(ImageTraits());
    // Wanting any build of any version still needs a version resource.
    container->buildType = BaseModuleContainer::BuildAny;
    container->version = BaseModuleContainer::AnyVersion;
    container->body = DriverImage(bare);
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, container));

    EXPECT_EQ(module->Install(1), InstallResult::Installed);
    EXPECT_EQ(module->Install(1), InstallResult::Updated);
    EXPECT_EQ(module->Install(1), InstallResult::Updated);
    EXPECT_EQ(container->bodyReads, 3u);

    // Not even an image: the same.
    Put(kDriverPath, {'t', 'e', 'x', 't'});
    EXPECT_EQ(module->Install(1), InstallResult::Updated);
    EXPECT_EQ(Contents(kDriverPath), container->body);
}

TEST_F(ModuleVersionTest, AContainerWithoutVersionRulesIsAnAssertionOnceAVersionIsRead)
{
    LPtrRef<BaseModule> module(new BaseModule(kDriverPath, TestFileContainer::Create({1, 2, 3}, 1)));
    // Nothing installed, or nothing with a version: answered before the container is asked.
    EXPECT_EQ(module->IsInstalledUpToDate(), 0u);
    Put(kDriverPath, {'M', 'Z'});
    EXPECT_EQ(module->IsInstalledUpToDate(), 0u);

    Put(kDriverPath, DriverImage(ImageTraits()));
    EXPECT_EQ(ModelTest::AssertionMessage([&] { module->IsInstalledUpToDate(); }),
              "Assertion failed, container.Valid()");
}

}  // namespace
