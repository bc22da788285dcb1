// A machine with the library started for the component tests: driver images
// placed and registered as an earlier install left them, started through the
// simulated service manager, and scripted devices for replies no real
// driver gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <winsim/StandinDriver.h>
#include <winsim/TestDriverModel.h>

#include "base/LBaseException.h"
#include "base/SystemErrorException.h"
#include "support/AppTest.h"

namespace ComponentTest {

using Bytes = std::vector<unsigned char>;

const char16_t kSyncName[] = u"tg5ohrxe";
const char16_t kEnvName[] = u"tv8ohrxe";
const char16_t kProduct[] = u"Quillmarsh";

// The build's x64 stand-in image, e.g. "tg5ohrxe.sys" (signed, 7.5, OS 5.2).
Bytes StandinImage(const std::string& fileName);
// A PE32+ x64 driver image with this version, file flags and OS version.
Bytes DriverImage(unsigned int major, unsigned int minor, std::uint32_t fileFlags = 0, std::uint16_t osMajor = 5,
                  std::uint16_t osMinor = 2);

class Fixture : public TestSupport::AppTest {
protected:
    static std::u16string DriverPath(const std::u16string& name);
    static std::u16string ServiceKey(const std::u16string& name);

    // The image at its place and a boot-start kernel-driver service for it.
    void PlaceDriver(const std::u16string& name, const Bytes& image);
    // Starts the service; 0 or the service manager's error.
    DWORD StartDriver(const std::u16string& name);
    void PlaceAndStart(const std::u16string& name, const Bytes& image);
    // The stand-in model of the running driver, or null.
    std::shared_ptr<winsim::StandinDriver> Loaded(const std::u16string& name) const;
    // A device answered by a scripted model.
    std::shared_ptr<winsim::TestDriverModel> ScriptedDevice(const std::u16string& linkName);

    std::u16string StringValue(const std::u16string& key, const std::u16string& value) const;
    // ~0u when the value is missing or no REG_DWORD.
    DWORD DwordValue(const std::u16string& key, const std::u16string& value) const;
};

// The exact class of what a statement raised ("nothing" when it raised
// nothing), with the signature text it carries.
template <class Statement>
std::string Raised(Statement statement, std::string* signature = nullptr, unsigned int* windowsError = nullptr)
{
    try {
        statement();
    } catch (const LBaseException& failure) {
        if (signature) {
            *signature = failure.GetSignature() ? failure.GetSignature() : "";
        }
        if (windowsError) {
            const auto* system = dynamic_cast<const LCommon::System::WindowsErrorException*>(&failure);
            *windowsError = system ? system->GetWindowsError() : 0;
        }
        return typeid(failure).name();
    }
    return "nothing";
}

}  // namespace ComponentTest
