#include "ComponentTestSupport.h"

#include <windows.h>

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

std::u16string Fixture::DriverPath(const std::u16string& name)
{
    return u"C:\\Windows\\system32\\drivers\\" + name + u".sys";
}

std::u16string Fixture::ServiceKey(const std::u16string& name)
{
    return u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\" + name;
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

std::shared_ptr<winsim::StandinDriver> Fixture::Loaded(const std::u16string& name) const
{
    return machine.standins.Loaded(name);
}

std::shared_ptr<winsim::TestDriverModel> Fixture::ScriptedDevice(const std::u16string& linkName)
{
    auto model = std::make_shared<winsim::TestDriverModel>();
    EXPECT_TRUE(machine.devices.CreateDevice(linkName, u"\\Device\\" + linkName, model));
    return model;
}

std::u16string Fixture::StringValue(const std::u16string& key, const std::u16string& value) const
{
    std::shared_ptr<winsim::Registry::Key> node = machine.registry.FindKey(key);
    const winsim::Registry::Value* found = node ? node->FindValue(value) : nullptr;
    if (!found || (found->type != REG_SZ && found->type != REG_EXPAND_SZ)) {
        return u"(none)";
    }
    std::u16string text;
    for (std::size_t i = 0; i + 1 < found->data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(found->data[i] | (found->data[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

DWORD Fixture::DwordValue(const std::u16string& key, const std::u16string& value) const
{
    std::shared_ptr<winsim::Registry::Key> node = machine.registry.FindKey(key);
    const winsim::Registry::Value* found = node ? node->FindValue(value) : nullptr;
    if (!found || found->type != REG_DWORD || found->data.size() != 4) {
        return ~0u;
    }
    return found->data[0] | (found->data[1] << 8) | (found->data[2] << 16) | (static_cast<DWORD>(found->data[3]) << 24);
}

}  // namespace ComponentTest
