// A simulated machine with the stand-in images installed where the installer
// puts them, registered as its services.
#pragma once

#include <string>
#include <vector>

#include "StandinImages.h"
#include "StandinModels.h"
#include "support/TestMachine.h"

namespace StandinTests {

class StandinMachineTest : public MachineTest {
protected:
    // An x86 machine (NT 5.0 would do; the default version stays) running a
    // 32-bit process; the default machine is x64.
    void MakeX86();
    const char* Arch() const;

    // The driver image (the build's, or the given bytes) in the drivers
    // directory and its kernel-driver service; returns the image's path.
    std::u16string InstallDriver(const std::u16string& name, DWORD start = 0 /* boot */);
    std::u16string InstallDriver(const std::u16string& name, const Bytes& image, DWORD start = 0);
    // The service program in the system directory with its automatic-start
    // service ("<path> svc"); returns the image's path.
    std::u16string InstallRemovalService();

    DWORD StartService(const std::u16string& name);
    // The driver's LifeTime key with Auto, and a holder record under it.
    void SetAuto(const std::u16string& driver, DWORD automatic);
    void AddFileHolder(const std::u16string& driver, const std::u16string& unique, const std::u16string& file);
    void AddTimeHolder(const std::u16string& driver, const std::u16string& unique, unsigned long long time);

    // A device request through the API; the last error when it fails.
    DWORD Control(const std::u16string& device, DWORD code, const std::vector<unsigned char>& input,
                  std::vector<unsigned char>* output, DWORD room);

    // The machine's stand-in models (their switches and loaded drivers).
    Standins::StandinModels& standins = Standins::StandinModels::Of(machine);
};

}  // namespace StandinTests
