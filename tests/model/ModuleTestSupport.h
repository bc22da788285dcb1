// A machine with the library started, driver images built to order, and
// the installed file's bytes, attributes and times, for the file and module
// tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivermanagement/BaseObject.h"
#include "support/AppTest.h"
#include "support/PeBuilder.h"
#include "support/TestModuleContainer.h"

namespace ModuleTest {

using TestSupport::PackVersion;
using TestSupport::PeBuilder;
using TestSupport::TestFileContainer;
using TestSupport::TestModuleContainer;

// What an image built by DriverImage declares.
struct ImageTraits {
    std::uint64_t fileVersion = PackVersion(7, 5);
    std::uint32_t fileFlags = 0;
    std::uint16_t machine = PeBuilder::MachineAmd64;
    std::uint16_t osMajor = 5;
    std::uint16_t osMinor = 2;
    bool versionResource = true;
};

// A PE32 image for x86, else PE32+, with a code section and, unless left
// out, a version resource.
std::vector<unsigned char> DriverImage(const ImageTraits& traits);

class ModuleFixture : public TestSupport::AppTest {
protected:
    static const char16_t kDriverPath[];
    static const std::uint64_t kPayloadTime;
    static const std::uint64_t kOldTime;

    // Puts a file there with all three times set to kOldTime.
    void Put(const std::u16string& path, const std::vector<unsigned char>& bytes, std::uint32_t attributes = 0);
    std::shared_ptr<winsim::FileNode> Node(const std::u16string& path) const;
    std::vector<unsigned char> Contents(const std::u16string& path) const;

    // A container whose body is an image with these traits, wanting a release
    // build of at least 7.5 for x64 and NT 5.2.
    static LPtrRef<TestModuleContainer> Carrying(const ImageTraits& traits);

    // Installs a Module over an installed image with the given traits: a
    // current one is left as it was without reading the payload; any other is
    // replaced by the carried image, which is current then.
    template <class Module>
    void ExpectInstallOver(const ImageTraits& installed, const LPtrRef<TestModuleContainer>& container, bool current)
    {
        const std::vector<unsigned char> before = DriverImage(installed);
        Put(kDriverPath, before);
        LPtrRef<Module> module(new Module(kDriverPath, container));
        ExpectInstallOver(*module, *container, before, current);
    }

private:
    void ExpectInstallOver(DriverManagement::BaseObject& module, const TestModuleContainer& container,
                           const std::vector<unsigned char>& before, bool current);
};

}  // namespace ModuleTest
