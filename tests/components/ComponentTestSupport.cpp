#include "ComponentTestSupport.h"

#include <windows.h>

#include <winsim/Registry.h>

#include "../model/ModuleTestSupport.h"
#include "../standins/StandinImages.h"

namespace ComponentTest {

Bytes StandinImage(const std::string& fileName)
{
    return StandinTests::ReadImage("x64", fileName);
}

Bytes DriverImage(unsigned int major, unsigned int minor, std::uint32_t fileFlags, std::uint16_t osMajor,
                  std::uint16_t osMinor)
{
    ModuleTest::ImageTraits traits;
    traits.fileVersion = TestSupport::PackVersion(major, minor);
    traits.fileFlags = fileFlags;
    traits.osMajor = osMajor;
    traits.osMinor = osMinor;
    return ModuleTest::DriverImage(traits);
}

std::string OpenSignature(const std::string& driverNamespace)
{
    return "class LPtrRef<class LCommon::System::Handle> __cdecl DriverManagement::Gen4::WinNT::" + driverNamespace +
           "::Manager::Open(void)";
}

LPtrRef<TestSupport::TestModuleContainer> Carrying(const Bytes& image, unsigned int major, unsigned int minor)
{
    // 2021-06-01 as a file time.
    LPtrRef<TestSupport::TestModuleContainer> container =
        TestSupport::TestModuleContainer::Create(image, 132669792000000000ull);
    container->version = TestSupport::PackVersion(major, minor);
    container->machine = LCommon::System::Manager::MachineX64;
    container->osVersion = TestSupport::PackVersion(5, 2);
    return container;
}

const char16_t Fixture::kHolder[] = u"C:\\Program Files\\Quillmarsh\\quillmarsh.exe";
const char16_t Fixture::kUnique[] = u"QM-7F3A";

void Fixture::SetUp()
{
    AppTest::SetUp();
    machine.files.MakeFile(kHolder, std::string("MZ"));
}

std::u16string Fixture::DriverPath(const std::u16string& name)
{
    return u"C:\\Windows\\system32\\drivers\\" + name + u".sys";
}

void Fixture::PlaceDriver(const std::u16string& name, const Bytes& image)
{
    machine.files.MakeFile(DriverPath(name), image);
    winsim::ServiceConfig config;
    config.name = name;
    config.type = SERVICE_KERNEL_DRIVER;
    config.start = SERVICE_BOOT_START;
    config.imagePath = u"system32\\drivers\\" + name + u".sys";
    ASSERT_EQ(machine.services.Create(config, nullptr), 0u);
}

DWORD Fixture::StartDriver(const std::u16string& name)
{
    return machine.services.Start(name, {});
}

void Fixture::PlaceAndStart(const std::u16string& name, const Bytes& image)
{
    PlaceDriver(name, image);
    ASSERT_EQ(StartDriver(name), 0u);
}

std::shared_ptr<Standins::StandinDriver> Fixture::Loaded(const std::u16string& name) const
{
    return standins.Loaded(name);
}

std::shared_ptr<winsim::TestDriverModel> Fixture::ScriptedDevice(const std::u16string& linkName)
{
    auto model = std::make_shared<winsim::TestDriverModel>();
    EXPECT_TRUE(machine.devices.CreateDevice(linkName, u"\\Device\\" + linkName, model));
    return model;
}

winsim::ServiceConfig Fixture::Config(const std::u16string& name) const
{
    winsim::ServiceConfig config;
    EXPECT_TRUE(machine.services.ReadConfig(name, &config)) << "no service " << TestSupport::Narrow(name);
    return config;
}

void Fixture::ExpectRegistered(const std::u16string& name, const std::u16string& displayName,
                               const std::u16string& group, const std::u16string& typeGuid) const
{
    const winsim::ServiceConfig config = Config(name);
    EXPECT_EQ(config.type, DWORD(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(config.start, DWORD(SERVICE_BOOT_START));
    EXPECT_EQ(config.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(config.imagePath, u"system32\\drivers\\" + name + u".sys");
    EXPECT_EQ(config.group, group);
    EXPECT_EQ(config.displayName, displayName);
    EXPECT_TRUE(config.dependOnService.empty());
    EXPECT_TRUE(config.dependOnGroup.empty());
    EXPECT_EQ(config.objectName, u"");
    EXPECT_EQ(config.description, u"");
    EXPECT_EQ(StringValue(ServiceKey(name), u"TypeGuid"), typeGuid);

    const std::u16string source = EventSourceKey(name);
    EXPECT_EQ(DwordValue(source, u"TypesSupported"), 7);
    EXPECT_EQ(StringValue(source, u"EventMessageFile"), u"%SystemRoot%\\system32\\drivers\\" + name + u".sys");
    EXPECT_EQ(FindValue(source, u"CategoryCount"), nullptr);
    EXPECT_EQ(FindValue(source, u"CategoryMessageFile"), nullptr);
    EXPECT_EQ(FindValue(source, u"ParameterMessageFile"), nullptr);
}

std::u16string Fixture::EventSourceKey(const std::u16string& name)
{
    return ServiceKey(u"Eventlog\\System\\" + name);
}

DWORD Fixture::State(const std::u16string& name) const
{
    return machine.services.Status(name).dwCurrentState;
}

}  // namespace ComponentTest
