// Lifetime references of the two drivers: kept in the registry, and kept by
// the running driver itself where the registry may not be written.
#include <gtest/gtest.h>

#include <windows.h>

#include "ComponentTestSupport.h"
#include "drivermanagement/gen4/winnt/DriverLifeTime.h"
#include "system/RegistryKey.h"

using LCommon::System::RegistryKey;
using namespace ComponentTest;
using DriverManagement::Gen4::WinNT::DriverLifeTime;

namespace {

class ComponentLifeTimeTest : public Fixture {
protected:
    LPtrRef<DriverManagement::BaseLifeTime> Make(const std::u16string& name)
    {
        return LPtrRef<DriverManagement::BaseLifeTime>(new DriverLifeTime(name.c_str(), kUnique, kHolder));
    }
};

TEST_F(ComponentLifeTimeTest, AnAdministratorsReferenceIsKeptInTheRegistry)
{
    for (const char16_t* name : {kSyncName, kEnvName}) {
        PlaceAndStart(name, name == std::u16string(kSyncName) ? StandinImage("tg5ohrxe.sys") : DriverImage(3, 1));
        LPtrRef<DriverManagement::BaseLifeTime> life = Make(name);
        life->Attach(1);
        EXPECT_EQ(DwordValue(ServiceKey(name) + u"\\LifeTime\\" + kUnique, u"Mode"), 0);
        EXPECT_EQ(StringValue(ServiceKey(name) + u"\\LifeTime\\" + kUnique, u"File"), kHolder);
        EXPECT_EQ(life->IsAttached(), 1u);
        EXPECT_TRUE(Loaded(name)->ReferenceMessages().empty());
    }
}

TEST_F(ComponentLifeTimeTest, StandardUsersReferenceGoesThroughTheControlDevice)
{
    for (const char16_t* name : {kSyncName, kEnvName}) {
        PlaceAndStart(name, name == std::u16string(kSyncName) ? StandinImage("tg5ohrxe.sys") : DriverImage(3, 1));
    }
    machine.facts.isAdministrator = false;
    for (const char16_t* name : {kSyncName, kEnvName}) {
        SCOPED_TRACE(TestSupport::Narrow(name));
        LPtrRef<DriverManagement::BaseLifeTime> life = Make(name);
        life->Attach(1);
        EXPECT_EQ(machine.registry.FindKey(ServiceKey(name) + u"\\LifeTime"), nullptr);
        std::shared_ptr<Standins::StandinDriver> driver = Loaded(name);
        ASSERT_EQ(driver->Holders().size(), 1u);
        EXPECT_EQ(driver->Holders()[0].unique, kUnique);
        EXPECT_EQ(driver->Holders()[0].file, kHolder);
        EXPECT_EQ(driver->Holders()[0].mode, 0u);
        EXPECT_TRUE(driver->Holders()[0].automatic);

        // A record an administrator's install left cannot be deleted: the
        // detach goes to the driver as well.
        machine.registry.CreateKey(ServiceKey(name) + u"\\LifeTime\\" + kUnique);
        life->Detach();
        EXPECT_TRUE(driver->Holders().empty());
        EXPECT_EQ(driver->ReferenceMessages().size(), 2u);
        EXPECT_NE(machine.registry.FindKey(ServiceKey(name) + u"\\LifeTime\\" + kUnique), nullptr);
    }
}

TEST_F(ComponentLifeTimeTest, WithoutRegistryOrDriverTheDenialStands)
{
    PlaceDriver(kEnvName, DriverImage(3, 1));
    machine.facts.isAdministrator = false;
    EXPECT_EQ(Raised([this] { Make(kEnvName)->Attach(0); }), typeid(RegistryKey::AccessDeniedException).name());
}

}  // namespace
