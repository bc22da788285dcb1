// The module checks over an installed image file: the version resource
// (through the simulated version.dll), the build type its flags stand for,
// the header's machine and operating-system version, against wanted values
// taken from the input's first bytes.
//
// Invariants: the answer is 0 or 1 and the same when asked again; an image
// found up to date names the wanted machine and exactly the wanted
// operating-system version in its header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "drivermanagement/BasePeModule.h"
#include "support/TestModuleContainer.h"

using DriverManagement::BaseModuleContainer;
using DriverManagement::BasePeModule;
using LCommon::System::Manager;

namespace {

const char16_t kPath[] = u"C:\\Windows\\System32\\drivers\\qmfuzz.sys";

unsigned int Field16(const std::vector<unsigned char>& file, unsigned long long at)
{
    return file[at] | (static_cast<unsigned int>(file[at + 1]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    winsim::Machine& machine = Fuzz::SharedMachine();
    Fuzz::Reader input(data, size);
    const std::uint8_t wants = input.Byte();
    const std::uint32_t versionHigh = input.U32();
    const std::uint32_t versionLow = input.U32();
    const std::uint32_t osVersion = input.U32();
    const std::vector<unsigned char> file = input.Rest();
    machine.files.MakeFile(kPath, file);

    LPtrRef<TestSupport::TestModuleContainer> container = TestSupport::TestModuleContainer::Create(file, 0);
    static const unsigned int kBuildTypes[] = {BaseModuleContainer::BuildAny, BaseModuleContainer::BuildRelease,
                                               BaseModuleContainer::BuildDebug, BaseModuleContainer::BuildPrivate,
                                               BaseModuleContainer::BuildSpecial};
    static const Manager::MachineType kMachines[] = {Manager::MachineUnknown, Manager::MachineX86,
                                                     Manager::MachineX64, Manager::MachineIa64};
    container->buildType = kBuildTypes[(wants & 7) % 5];
    container->machine = kMachines[(wants >> 3) & 3];
    container->version = (wants & 0x20) ? BaseModuleContainer::AnyVersion
                                        : (static_cast<unsigned long long>(versionHigh) << 32) | versionLow;
    container->osVersion = (wants & 0x40) ? BaseModuleContainer::AnyVersion
                                          : static_cast<unsigned long long>(osVersion) << 32;

    LPtrRef<BasePeModule> module(new BasePeModule(kPath, container));
    unsigned int first = 2, second = 2;
    const bool firstRefused = Fuzz::Refused([&] { first = module->IsInstalledUpToDate(); });
    const bool secondRefused = Fuzz::Refused([&] { second = module->IsInstalledUpToDate(); });
    QM_FUZZ_EXPECT(firstRefused == secondRefused);
    if (firstRefused || first == 0) return 0;
    QM_FUZZ_EXPECT(first == 1 && second == 1);

    // Up to date: the header must say so, read here without the product's code.
    QM_FUZZ_EXPECT(file.size() >= 64);
    const unsigned long long pe = Field16(file, 60) | (static_cast<unsigned long long>(Field16(file, 62)) << 16);
    QM_FUZZ_EXPECT(pe + 68 <= file.size());
    static const unsigned int kMachineCodes[] = {0, 0x014C, 0x8664, 0x0200};
    if (container->machine != Manager::MachineUnknown) {
        QM_FUZZ_EXPECT(Field16(file, pe + 4) == kMachineCodes[(wants >> 3) & 3]);
    }
    if (container->osVersion != BaseModuleContainer::AnyVersion) {
        QM_FUZZ_EXPECT(Field16(file, pe + 64) == (osVersion >> 16) && Field16(file, pe + 66) == (osVersion & 0xFFFF));
    }
    return 0;
}
