// The device conversation both component drivers share: the 24-byte state
// reply, the presence probe, the state query and the refusal codes of an open.
#include <gtest/gtest.h>

#include <windows.h>

#include "ComponentTestSupport.h"
#include "drivermanagement/BaseModuleContainer.h"
#include "drivermanagement/BaseObject.h"
#include "drivermanagement/gen4/winnt/DriverDevice.h"
#include "drivermanagement/gen4/winnt/DriverStateReply.h"
#include "support/TestModuleContainer.h"
#include "system/File.h"

using DriverManagement::BaseModuleContainer;
using DriverManagement::BaseObject;
using DriverManagement::Gen4::WinNT::DriverDevice;
using DriverManagement::Gen4::WinNT::DriverStateReply;
using LCommon::System::File;
using TestSupport::PackVersion;
using namespace ComponentTest;

namespace {

const unsigned long long kUnknown = DriverStateReply::kUnknownVersion;
const unsigned long long kAny = BaseModuleContainer::AnyVersion;
const DWORD kSyncQuery = 0x92012400;

Bytes Words(std::initializer_list<std::uint32_t> words)
{
    Bytes bytes;
    for (std::uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
        }
    }
    return bytes;
}

DriverStateReply Decode(const Bytes& bytes)
{
    return DriverStateReply(LBuffer(bytes.data(), static_cast<unsigned int>(bytes.size())));
}

TEST(DriverStateReplyTest, FullReplyGivesVersionBuildAndTargetFromLow16Bits)
{
    const DriverStateReply reply = Decode(Words({0xABCD0007, 0x12340005, 0, 0xFFFF0006, 0x00010001, 0xDEADBEEF}));
    EXPECT_EQ(reply.GetVersion(), PackVersion(7, 5));
    EXPECT_EQ(reply.GetBuildType(), unsigned(BaseModuleContainer::BuildRelease));
    EXPECT_EQ(reply.GetTargetOsVersion(), PackVersion(6, 1));
}

TEST(DriverStateReplyTest, BuildTypeTakesTheFirstOfDebugPrivateSpecial)
{
    auto build = [](std::uint32_t flags) { return Decode(Words({7, 5, flags})).GetBuildType(); };
    EXPECT_EQ(build(0x9), unsigned(BaseModuleContainer::BuildDebug));
    EXPECT_EQ(build(0x28), unsigned(BaseModuleContainer::BuildPrivate));
    EXPECT_EQ(build(0x20), unsigned(BaseModuleContainer::BuildSpecial));
    // Flags that say nothing of the build (prerelease, patched) leave a release.
    EXPECT_EQ(build(0x6), unsigned(BaseModuleContainer::BuildRelease));
}

TEST(DriverStateReplyTest, FieldsTheReplyDoesNotReachAreUnknown)
{
    const DriverStateReply empty = Decode({});
    EXPECT_EQ(empty.GetVersion(), kUnknown);
    EXPECT_EQ(empty.GetBuildType(), DriverStateReply::kUnknownBuildType);
    EXPECT_EQ(empty.GetTargetOsVersion(), kUnknown);

    Bytes bytes = Words({7, 5, 0, 6, 1});
    bytes.resize(7);  // the minor word is cut
    EXPECT_EQ(Decode(bytes).GetVersion(), kUnknown);

    bytes = Words({7, 5, 0, 6, 1});
    bytes.resize(11);
    EXPECT_EQ(Decode(bytes).GetVersion(), PackVersion(7, 5));
    EXPECT_EQ(Decode(bytes).GetBuildType(), DriverStateReply::kUnknownBuildType);

    bytes.resize(19);
    bytes = Words({7, 5, 0, 6, 1});
    bytes.resize(19);
    EXPECT_EQ(Decode(bytes).GetBuildType(), unsigned(BaseModuleContainer::BuildRelease));
    EXPECT_EQ(Decode(bytes).GetTargetOsVersion(), kUnknown);
    bytes.resize(20);
    EXPECT_EQ(Decode(bytes).GetTargetOsVersion(), PackVersion(6, 1));
}

class DriverDeviceTest : public Fixture {
protected:
    // The query as the sync driver's manager asks it for a release 7.5 for NT 5.2.
    unsigned int SyncCurrent(unsigned int build = BaseModuleContainer::BuildRelease,
                             unsigned long long version = PackVersion(7, 5),
                             unsigned long long os = PackVersion(5, 2))
    {
        return DriverDevice::IsStateCurrent(u"\\\\.\\tg5ohrxei", kSyncQuery, build, version, os);
    }
};

TEST_F(DriverDeviceTest, ProbeAnswersWhetherTheDeviceExistsAndClosesIt)
{
    EXPECT_EQ(DriverDevice::IsPresent(u"\\\\.\\tg5ohrxei"), 0u);
    auto device = ScriptedDevice(u"tg5ohrxei");
    EXPECT_EQ(DriverDevice::IsPresent(u"\\\\.\\tg5ohrxei"), 1u);
    EXPECT_EQ(device->opens, 1u);
    EXPECT_EQ(device->closes, 1u);
    EXPECT_TRUE(device->requests.empty());
}

TEST_F(DriverDeviceTest, ProbeAndQueryLetOtherOpenFailuresThrough)
{
    auto device = ScriptedDevice(u"tg5ohrxei");
    device->openError = ERROR_ACCESS_DENIED;
    unsigned int error = 0;
    EXPECT_EQ(Raised([] { DriverDevice::IsPresent(u"\\\\.\\tg5ohrxei"); }, nullptr, &error),
              typeid(File::AccessDeniedException).name());
    EXPECT_EQ(error, unsigned(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Raised([this] { SyncCurrent(); }, nullptr, &error), typeid(File::AccessDeniedException).name());

    device->openError = ERROR_NOT_READY;
    EXPECT_EQ(Raised([] { DriverDevice::IsPresent(u"\\\\.\\tg5ohrxei"); }, nullptr, &error),
              typeid(File::Exception).name());
    EXPECT_EQ(error, unsigned(ERROR_NOT_READY));
}

TEST_F(DriverDeviceTest, QueryWithoutDeviceIsNotCurrent)
{
    EXPECT_EQ(SyncCurrent(), 0u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildAny, kAny, kAny), 0u);
}

TEST_F(DriverDeviceTest, QueryAsksWithTheCodeAndRoomForTheReplyOnly)
{
    auto device = ScriptedDevice(u"tg5ohrxei");
    device->SetReply(kSyncQuery, Words({7, 5, 0, 5, 2, 0}));
    EXPECT_EQ(SyncCurrent(), 1u);
    ASSERT_EQ(device->requests.size(), 1u);
    EXPECT_EQ(device->requests[0].code, kSyncQuery);
    EXPECT_FALSE(device->requests[0].hasInput);
    EXPECT_EQ(device->requests[0].outputCapacity, 24u);
    EXPECT_EQ(device->closes, device->opens);
}

TEST_F(DriverDeviceTest, ReplyTooLongOrTooShortCountsAsCurrent)
{
    auto device = ScriptedDevice(u"tg5ohrxei");
    // A reply that contradicts everything, but does not fit: only ERROR_MORE_DATA counts.
    Bytes tooLong = Words({1, 0, 0x1, 4, 0, 0, 0});
    device->SetReply(kSyncQuery, tooLong);
    EXPECT_EQ(SyncCurrent(), 1u);
    EXPECT_EQ(device->requests.size(), 1u);  // not asked again with more room
    device->SetReply(kSyncQuery, {0x01, 0x00, 0x00});
    EXPECT_EQ(SyncCurrent(), 1u);
    device->SetReply(kSyncQuery, {});
    EXPECT_EQ(SyncCurrent(), 1u);
    EXPECT_EQ(device->closes, device->opens);
}

TEST_F(DriverDeviceTest, OtherQueryFailuresPropagateAndReleaseTheDevice)
{
    auto device = ScriptedDevice(u"tg5ohrxei");
    // No reply to the code: the driver answers ERROR_INVALID_FUNCTION.
    unsigned int error = 0;
    EXPECT_EQ(Raised([this] { SyncCurrent(); }, nullptr, &error), typeid(File::Exception).name());
    EXPECT_EQ(error, unsigned(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(device->closes, 1u);
}

TEST_F(DriverDeviceTest, RunningVersionMayBeNewerButNotOlder)
{
    auto device = ScriptedDevice(u"tg5ohrxei");
    device->SetReply(kSyncQuery, Words({7, 6, 0, 5, 2, 0}));
    EXPECT_EQ(SyncCurrent(), 1u);
    device->SetReply(kSyncQuery, Words({8, 0, 0, 5, 2, 0}));
    EXPECT_EQ(SyncCurrent(), 1u);
    device->SetReply(kSyncQuery, Words({7, 4, 0, 5, 2, 0}));
    EXPECT_EQ(SyncCurrent(), 0u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildRelease, kAny), 1u);
    // The driver tells major and minor only; a wanted build number cannot
    // make the running 7.5 stale.
    device->SetReply(kSyncQuery, Words({7, 5, 0, 5, 2, 0}));
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildRelease, PackVersion(7, 5, 3, 1)), 1u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildRelease, PackVersion(7, 6)), 0u);
}

TEST_F(DriverDeviceTest, BuildTypeAndTargetOsMustMatchUnlessAnyIsWanted)
{
    auto device = ScriptedDevice(u"tg5ohrxei");
    device->SetReply(kSyncQuery, Words({7, 5, 0x9, 5, 2, 0}));
    EXPECT_EQ(SyncCurrent(), 0u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildDebug), 1u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildAny), 1u);

    device->SetReply(kSyncQuery, Words({7, 5, 0, 6, 1, 0}));
    EXPECT_EQ(SyncCurrent(), 0u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildRelease, PackVersion(7, 5), PackVersion(6, 1)), 1u);
    EXPECT_EQ(SyncCurrent(BaseModuleContainer::BuildRelease, PackVersion(7, 5), kAny), 1u);
}

TEST_F(DriverDeviceTest, OpenTranslatesOnlyTheListedRefusals)
{
    static const DriverDevice::RefusalCode kRefusals[] = {
        {0xE0000001, DriverDevice::RefusalIncompatibleOs},
        {0xE0000003, DriverDevice::RefusalUsageConflict},
        {0xE0000004, DriverDevice::RefusalSafeMode},
    };
    auto device = ScriptedDevice(u"qmmain");
    auto open = [] { DriverDevice::Open(u"\\\\.\\qmmain", 0, kRefusals, 3, "the caller", 17); };

    std::string signature;
    device->openError = 0xE0000001;
    EXPECT_EQ(Raised(open, &signature), typeid(BaseObject::IncompatibleOsException).name());
    EXPECT_EQ(signature, "the caller");
    device->openError = 0xE0000003;
    EXPECT_EQ(Raised(open), typeid(BaseObject::UsageConflictException).name());
    device->openError = 0xE0000004;
    EXPECT_EQ(Raised(open), typeid(BaseObject::SafeModeDetectedException).name());

    unsigned int error = 0;
    device->openError = 0xE0000002;
    EXPECT_EQ(Raised(open, nullptr, &error), typeid(File::Exception).name());
    EXPECT_EQ(error, 0xE0000002u);
    // Without a table nothing is translated.
    device->openError = 0xE0000004;
    EXPECT_EQ(Raised([] { DriverDevice::Open(u"\\\\.\\qmmain", 0, nullptr, 0, "x", 1); }, nullptr, &error),
              typeid(File::Exception).name());

    device->openError = 0;
    const unsigned int closes = device->closes;
    LPtrRef<LCommon::System::Handle> handle = DriverDevice::Open(u"\\\\.\\qmmain", 0, kRefusals, 3, "x", 1);
    ASSERT_TRUE(static_cast<bool>(handle));
    EXPECT_NE(handle->Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(device->closes, closes);  // the handle stays open for the caller
    handle = LPtrRef<LCommon::System::Handle>();
    EXPECT_EQ(device->closes, closes + 1);
}

}  // namespace
