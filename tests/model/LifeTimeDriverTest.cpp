// References handed to the driver where the registry may not be written:
// the attach and detach messages and when they are sent.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include <winsim/TestDriverModel.h>

#include "LifeTimeTestSupport.h"
#include "ModelTestSupport.h"
#include "drivermanagement/gen4/GenericLifeTime.h"
#include "system/File.h"
#include "system/RegistryKey.h"

using LCommon::System::File;
using LCommon::System::RegistryKey;
using namespace LifeTimeTest;

namespace {

const char16_t kDevicePath[] = u"\\\\.\\QmLifeTest";

// As a component does it: its own control device and control code 0.
class DriverLifeTime : public DriverManagement::Gen4::GenericLifeTime {
public:
    using GenericLifeTime::GenericLifeTime;
    void AttachThroughDriver(unsigned int automatic) override { AttachByDevice(kDevicePath, 0, automatic); }
    void DetachThroughDriver() override { DetachByDevice(kDevicePath, 0); }
};

using Bytes = std::vector<unsigned char>;

class LifeTimeDriverTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        driver = std::make_shared<winsim::TestDriverModel>();
        driver->SetReply(0, {});
        ASSERT_TRUE(machine.devices.CreateDevice(u"QmLifeTest", u"\\Device\\QmLifeTest", driver));
    }

    LPtrRef<DriverLifeTime> Make(const char16_t* file, const char16_t* unique = u"AB")
    {
        return LPtrRef<DriverLifeTime>(new DriverLifeTime(kService, unique, file));
    }

    // The inputs of the control requests the driver received, each with its code.
    std::vector<std::pair<DWORD, Bytes>> Received() const
    {
        std::vector<std::pair<DWORD, Bytes>> received;
        for (const winsim::IoRequest& request : driver->requests) {
            received.emplace_back(request.code, request.input);
        }
        return received;
    }

    std::shared_ptr<winsim::TestDriverModel> driver;
};

TEST_F(LifeTimeDriverTest, TimeBoundAttachMessage)
{
    machine.facts.isAdministrator = false;
    Make(kUncHolder)->Attach(1);
    const Bytes message = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x06,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00};
    EXPECT_EQ((std::vector<std::pair<DWORD, Bytes>>{{0, message}}), Received());
    EXPECT_FALSE(HasKey(u"LifeTime"));
    // The device was opened for this message alone.
    EXPECT_EQ(1u, driver->opens);
    EXPECT_EQ(1u, driver->closes);

    Make(kRemovableHolder)->Attach(0);
    ASSERT_EQ(2u, driver->requests.size());
    EXPECT_EQ(0x00, driver->requests[1].input[4]);
}

TEST_F(LifeTimeDriverTest, FileBoundAttachMessageCarriesTheFilePath)
{
    machine.files.MakeFile(u"C:\\q\\h.exe", "MZ");
    machine.facts.isAdministrator = false;
    Make(u"C:\\q\\h.exe")->Attach(1);
    Bytes message = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                     0x10, 0x00, 0x06, 0x00, 0x10, 0x00, 0x16, 0x00};
    for (const Bytes& text : {Utf16Bytes(u"AB"), Utf16Bytes(u"C:\\q\\h.exe")}) {
        message.insert(message.end(), text.begin(), text.end());
    }
    EXPECT_EQ((std::vector<std::pair<DWORD, Bytes>>{{0, message}}), Received());
}

TEST_F(LifeTimeDriverTest, AttachByDeviceSendsTheLowByteOfTheFlagWithTheGivenCode)
{
    driver->SetReply(0x222004, {});
    Make(kUncHolder)->AttachByDevice(kDevicePath, 0x222004, 0x1FE);
    ASSERT_EQ(1u, driver->requests.size());
    EXPECT_EQ(0x222004u, driver->requests[0].code);
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00}),
              Bytes(driver->requests[0].input.begin(), driver->requests[0].input.begin() + 8));
}

TEST_F(LifeTimeDriverTest, DetachMessageIsTheUniqueString)
{
    SetDword(u"LifeTime", u"Auto", 1);
    RecordFileHolder(u"AB", kFixedHolder);
    machine.facts.isAdministrator = false;
    Make(kFixedHolder)->Detach();
    EXPECT_EQ((std::vector<std::pair<DWORD, Bytes>>{{0, Utf16Bytes(u"AB")}}), Received());
    EXPECT_TRUE(HasKey(u"LifeTime\\AB"));
}

TEST_F(LifeTimeDriverTest, WritableRegistryLeavesTheDriverAlone)
{
    LPtrRef<DriverLifeTime> life = Make(kUncHolder);
    life->Attach(1);
    EXPECT_EQ(DwordText(1), Describe(u"LifeTime\\AB", u"Mode"));
    life->Detach();
    EXPECT_FALSE(HasKey(u"LifeTime\\AB"));
    EXPECT_TRUE(driver->requests.empty());
    EXPECT_EQ(0u, driver->opens);
}

TEST_F(LifeTimeDriverTest, AnAccessFaultIsHandedToTheDriverLikeAStandardUser)
{
    machine.faults.FailOnCall("RegCreateKeyExW", 1, ERROR_ACCESS_DENIED);
    Make(kFixedHolder)->Attach(1);
    EXPECT_FALSE(HasKey(u"LifeTime"));
    ASSERT_EQ(1u, driver->requests.size());
    EXPECT_EQ(0x00, driver->requests[0].input[0]);
}

TEST_F(LifeTimeDriverTest, DriverThatCannotTakeTheMessageLeavesTheRegistryDenial)
{
    machine.facts.isAdministrator = false;
    SetDword(u"LifeTime", u"Auto", 1);
    RecordFileHolder(u"AB", kFixedHolder);
    LPtrRef<DriverLifeTime> life = Make(kUncHolder);
    LPtrRef<DriverLifeTime> recorded = Make(kFixedHolder);

    auto expectDenied = [&](const char* what) {
        SCOPED_TRACE(what);
        for (int detach = 0; detach < 2; ++detach) {
            try {
                if (detach) {
                    recorded->Detach();
                } else {
                    life->Attach(1);
                }
                ADD_FAILURE() << "no exception";
            } catch (const RegistryKey::AccessDeniedException& denied) {
                EXPECT_EQ(5u, denied.GetWindowsError());
            } catch (const LBaseException&) {
                ADD_FAILURE() << "another exception";
            }
        }
    };

    // The driver refuses the request.
    driver->SetReply(0, {}, ERROR_INVALID_FUNCTION);
    expectDenied("refused");
    // The driver refuses to be opened.
    driver->openError = 0xE0000004;
    expectDenied("not opened");
    // The driver is not running.
    machine.devices.RemoveDevice(u"QmLifeTest");
    expectDenied("not running");
    EXPECT_TRUE(HasKey(u"LifeTime\\AB"));
}

TEST_F(LifeTimeDriverTest, ReplyThatDoesNotFitIsIgnored)
{
    driver->SetReply(0, {1, 2, 3});
    machine.facts.isAdministrator = false;
    LPtrRef<DriverLifeTime> life = Make(kUncHolder);
    EXPECT_NO_THROW(life->Attach(0));
    EXPECT_NO_THROW(life->DetachByDevice(kDevicePath, 0));
    EXPECT_EQ(2u, driver->requests.size());
}

TEST_F(LifeTimeDriverTest, OtherFailuresAreNotHandedToTheDriver)
{
    LPtrRef<DriverLifeTime> missing(new DriverLifeTime(u"nosuch", u"AB", kFixedHolder));
    EXPECT_THROW(missing->Attach(1), DriverManagement::BaseLifeTime::ObjectNotFoundException);

    machine.faults.FailOnCall("RegCreateKeyExW", 1, ERROR_NOT_ENOUGH_MEMORY);
    try {
        Make(kFixedHolder)->Attach(1);
        ADD_FAILURE() << "no exception";
    } catch (const RegistryKey::AccessDeniedException&) {
        ADD_FAILURE() << "reported as a denial";
    } catch (const RegistryKey::Exception& failure) {
        EXPECT_EQ(static_cast<unsigned int>(ERROR_NOT_ENOUGH_MEMORY), failure.GetWindowsError());
    }
    EXPECT_TRUE(driver->requests.empty());
}

TEST_F(LifeTimeDriverTest, StringTooLongForItsLengthFieldIsRefused)
{
    // 0x7FFE units and a NUL are 0xFFFE bytes, the most a length field holds.
    const std::u16string longest(0x7FFE, u'x');
    Make(kUncHolder, longest.c_str())->AttachByDevice(kDevicePath, 0, 1);
    ASSERT_EQ(1u, driver->requests.size());
    EXPECT_EQ(0xFE, driver->requests[0].input[10]);
    EXPECT_EQ(0xFF, driver->requests[0].input[11]);
    EXPECT_EQ(16u + 0xFFFE, driver->requests[0].input.size());

    const std::u16string tooLong(0x7FFF, u'x');
    LPtrRef<DriverLifeTime> life = Make(kUncHolder, tooLong.c_str());
    EXPECT_EQ("Assertion failed, text.Length() < 0x7FFF",
              ModelTest::AssertionMessage([&] { life->AttachByDevice(kDevicePath, 0, 1); }));
    EXPECT_EQ(1u, driver->requests.size());
}

}  // namespace
