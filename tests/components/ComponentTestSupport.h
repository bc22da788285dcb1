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

#include <winsim/ServiceManager.h>
#include "StandinModels.h"
#include <winsim/TestDriverModel.h>

#include "base/LBaseException.h"
#include "base/SystemErrorException.h"
#include "base/LPtrRef.h"
#include "drivermanagement/BaseLifeTime.h"
#include "drivermanagement/gen4/winnt/DriverLifeTime.h"
#include "support/AppTest.h"
#include "support/RegistryReads.h"
#include "support/TestModuleContainer.h"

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

// The signature text that a driver's Manager::Open raises with, for the
// driver's namespace below Gen4::WinNT (such as "SyncDriver07").
std::string OpenSignature(const std::string& driverNamespace);

// Carries the image and wants what the build's stand-ins are: a release of
// at least major.minor for x64 and NT 5.2.
LPtrRef<TestSupport::TestModuleContainer> Carrying(const Bytes& image, unsigned int major, unsigned int minor);

class Fixture : public TestSupport::AppTest, protected TestSupport::RegistryReads {
protected:
    Fixture() : RegistryReads(machine.registry) {}

    static const char16_t kHolder[];
    static const char16_t kUnique[];

    void SetUp() override;

    static std::u16string DriverPath(const std::u16string& name);

    // A driver's manager over the build's stand-in image, carried as release
    // major.minor, with this holder's lifetime record; `extra` are the
    // manager's further arguments.
    template <class Manager, class... Extra>
    static LPtrRef<Manager> MakeManager(const char16_t* name, const std::string& imageFile, unsigned int major,
                                        unsigned int minor, Extra... extra)
    {
        LPtrRef<DriverManagement::BaseLifeTime> life(
            new DriverManagement::Gen4::WinNT::DriverLifeTime(name, kUnique, kHolder));
        return LPtrRef<Manager>(
            new Manager(name, kProduct, Carrying(StandinImage(imageFile), major, minor), life, extra...));
    }

    // The image at its place and a boot-start kernel-driver service for it.
    void PlaceDriver(const std::u16string& name, const Bytes& image);
    // Starts the service; 0 or the service manager's error.
    DWORD StartDriver(const std::u16string& name);
    void PlaceAndStart(const std::u16string& name, const Bytes& image);
    // The stand-in model of the running driver, or null.
    std::shared_ptr<Standins::StandinDriver> Loaded(const std::u16string& name) const;
    // A device answered by a scripted model.
    std::shared_ptr<winsim::TestDriverModel> ScriptedDevice(const std::u16string& linkName);
    // The machine's stand-in models (their switches).
    Standins::StandinModels& standins = Standins::StandinModels::Of(machine);

    winsim::ServiceConfig Config(const std::u16string& name) const;
    // The driver's service as both components register it (boot start,
    // normal errors, its image in system32\drivers, no description, account
    // or dependencies), its type marker and its event source in "System".
    void ExpectRegistered(const std::u16string& name, const std::u16string& displayName,
                          const std::u16string& group, const std::u16string& typeGuid) const;
    static std::u16string EventSourceKey(const std::u16string& name);
    DWORD State(const std::u16string& name) const;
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
